// SCSI requests to a disk node by plain SCSI pass-through (protocol 5).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transport_fixture.h"
#include "velk/system/SCSITransport.h"

namespace {

using namespace systemtest;
using Interface::SysMod::Command::SCSIRequest;

const uint8_t kInquiry[6] = {0x12, 0, 0, 0, 36, 0};

struct Inquiry {
    uint8_t data[36] = {};
    std::vector<uint8_t> sense;
    SCSIRequest request{};

    explicit Inquiry(uint32_t senseLength, uint32_t timeout = 10) : sense(senseLength, 0xEE) {
        request.u32Direction = 0;
        request.u32Timeout = timeout;
        request.pCdb = kInquiry;
        request.u8CdbLength = sizeof kInquiry;
        request.pData = data;
        request.u32DataLength = sizeof data;
        request.pSense = sense.empty() ? nullptr : sense.data();
        request.u32SenseLength = senseLength;
    }
};

using PlainSCSIPassThrough = OneDiskMachine;

TEST_F(PlainSCSIPassThrough, ReachesTheDiskAtItsProtocolAddress) {
    Inquiry inquiry(32);
    ASSERT_TRUE(Core::SysMod::SendSCSIRequest(plainDisk(), inquiry.request));
    EXPECT_EQ(inquiry.request.bScsiStatus, 0);
    EXPECT_EQ(inquiry.request.i32LowLevelStatus, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry.data + 8), 7), "SIMVEND");
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].transport, "SCSI_PASS_THROUGH_DIRECT");
    EXPECT_EQ(log[0].target, "sas0/0:1:0");
    EXPECT_EQ(log[0].cdb, std::vector<uint8_t>(kInquiry, kInquiry + 6));
    EXPECT_EQ(log[0].transferLength, 36u);
}

TEST_F(PlainSCSIPassThrough, AnAddressWithoutTargetAndUnitGoesToZero) {
    for (const char* protocolAddress : {"SCSI:2", "", "CISS:0000000000000001"}) {
        plat::test::requestLog().clear();
        Inquiry inquiry(32);
        Core::SysMod::SendSCSIRequest(plainDisk(protocolAddress), inquiry.request);
        const auto log = requests();
        ASSERT_EQ(log.size(), 1u) << protocolAddress;
        EXPECT_EQ(log[0].target, "sas0/0:0:0") << protocolAddress;
    }
}

TEST_F(PlainSCSIPassThrough, ACheckConditionFailsWithStatusAndAtMost32SenseBytes) {
    sim::FaultAction check;
    check.kind = sim::FaultAction::Kind::CheckCondition;
    check.sense = sim::scsi::Sense{sim::scsi::kHardwareError, 0x44, 0x00, std::nullopt, std::nullopt};
    inject({}, check);
    Inquiry inquiry(96);
    EXPECT_FALSE(Core::SysMod::SendSCSIRequest(plainDisk(), inquiry.request));
    EXPECT_EQ(inquiry.request.bScsiStatus, 0x02);
    EXPECT_EQ(inquiry.request.i32LowLevelStatus, 0);
    EXPECT_EQ(inquiry.request.u32SenseLength, 32u);
    EXPECT_EQ(inquiry.sense[0], 0x70);
    EXPECT_EQ(inquiry.sense[2] & 0x0F, sim::scsi::kHardwareError);
    EXPECT_EQ(inquiry.sense[12], 0x44);
    EXPECT_EQ(std::vector<uint8_t>(inquiry.sense.begin() + 32, inquiry.sense.end()), std::vector<uint8_t>(64, 0));
}

TEST_F(PlainSCSIPassThrough, ASmallSenseBufferKeepsItsLength) {
    sim::FaultAction check;
    check.kind = sim::FaultAction::Kind::CheckCondition;
    check.sense = sim::scsi::Sense{sim::scsi::kHardwareError, 0x44, 0x00, std::nullopt, std::nullopt};
    inject({}, check);
    Inquiry inquiry(8);
    EXPECT_FALSE(Core::SysMod::SendSCSIRequest(plainDisk(), inquiry.request));
    EXPECT_EQ(inquiry.request.u32SenseLength, 8u);
    EXPECT_EQ(inquiry.sense[0], 0x70);
}

} // namespace
