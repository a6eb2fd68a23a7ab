// SCSI requests to a disk node by plain SCSI pass-through (protocol 5).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transport_fixture.h"
#include "velk/system/SCSITransport.h"

namespace {

using namespace systemtest;
using Interface::SysMod::Command::SCSIRequest;

using PlainSCSIPassThrough = OneDiskMachine;

// Sends a standard INQUIRY through the one-disk machine's plain SCSI path, asking for 36 bytes of
// data with a 32-byte sense buffer, then checks both the answer and what the transport saw.
TEST_F(PlainSCSIPassThrough, ReachesTheDiskAtItsProtocolAddress) {
    Inquiry inquiry(36, 32);
    ASSERT_TRUE(Core::SysMod::SendSCSIRequest(plainDisk(), inquiry.request));
    EXPECT_EQ(inquiry.request.bScsiStatus, 0);
    EXPECT_EQ(inquiry.request.i32LowLevelStatus, 0);
    // Standard INQUIRY data holds the vendor identification from byte 8, so this compares seven of
    // those bytes with the simulated vendor name.
    EXPECT_EQ(std::string(inquiry.data.begin() + 8, inquiry.data.begin() + 15), "SIMVEND");
    // A single logged request shows the INQUIRY went out once, with no retry or extra command
    // before it.
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].transport, "SCSI_PASS_THROUGH_DIRECT");
    EXPECT_EQ(log[0].target, "sas0/0:1:0");
    EXPECT_EQ(log[0].cdb, std::vector<uint8_t>(Inquiry::kCdb, Inquiry::kCdb + 6));
    EXPECT_EQ(log[0].transferLength, 36u);
}

// Protocol addresses that name no target or unit all reach target 0 and unit 0 on the same
// adapter.
TEST_F(PlainSCSIPassThrough, AnAddressWithoutTargetAndUnitGoesToZero) {
    for (const char* protocolAddress : {"SCSI:2", "", "CISS:0000000000000001"}) {
        // Clearing the log on each pass makes each address's single request the only entry.
        plat::test::requestLog().clear();
        Inquiry inquiry(36, 32);
        // The result is not checked here; only where the request went matters.
        Core::SysMod::SendSCSIRequest(plainDisk(protocolAddress), inquiry.request);
        const auto log = requests();
        ASSERT_EQ(log.size(), 1u) << protocolAddress;
        EXPECT_EQ(log[0].target, "sas0/0:0:0") << protocolAddress;
    }
}

TEST_F(PlainSCSIPassThrough, ACheckConditionFailsWithStatusAndAtMost32SenseBytes) {
    sim::FaultAction check;
    check.kind = sim::FaultAction::Kind::CheckCondition;
    check.sense = hardwareError(0x44);
    // An empty match lets the CHECK CONDITION hit the first request sent.
    inject({}, check);
    Inquiry inquiry(36, 96);
    EXPECT_FALSE(Core::SysMod::SendSCSIRequest(plainDisk(), inquiry.request));
    EXPECT_EQ(inquiry.request.bScsiStatus, 0x02);
    EXPECT_EQ(inquiry.request.i32LowLevelStatus, 0);
    // The buffer holds 96 bytes, yet the reported sense length stops at 32.
    EXPECT_EQ(inquiry.request.u32SenseLength, 32u);
    EXPECT_EQ(inquiry.sense[0], 0x70);
    EXPECT_EQ(inquiry.sense[2] & 0x0F, sim::scsi::kHardwareError);
    EXPECT_EQ(inquiry.sense[12], 0x44);
    // Bytes 32 to 95 stay zero, so no sense past the 32 reported was copied.
    EXPECT_EQ(std::vector<uint8_t>(inquiry.sense.begin() + 32, inquiry.sense.end()), std::vector<uint8_t>(64, 0));
}

// A sense buffer of 8 bytes, below the 32-byte limit, reports its own length rather than 32.
TEST_F(PlainSCSIPassThrough, ASmallSenseBufferKeepsItsLength) {
    sim::FaultAction check;
    check.kind = sim::FaultAction::Kind::CheckCondition;
    check.sense = hardwareError(0x44);
    inject({}, check);
    Inquiry inquiry(36, 8);
    EXPECT_FALSE(Core::SysMod::SendSCSIRequest(plainDisk(), inquiry.request));
    EXPECT_EQ(inquiry.request.u32SenseLength, 8u);
    EXPECT_EQ(inquiry.sense[0], 0x70);
}

TEST_F(PlainSCSIPassThrough, ABusRescanGoesToTheAdapterWithoutBuffers) {
    EXPECT_TRUE(Core::SysMod::RescanBus(plainDisk()));
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].transport, "SCSI_RESCAN_BUS");
    // A rescan carries no input or output buffer, so both lengths are zero.
    EXPECT_EQ(log[0].inputLength, 0u);
    EXPECT_EQ(log[0].outputLength, 0u);
    using namespace Core::SysMod;
    // This rescan fails before any request reaches the transport, so the log still holds only the
    // first one.
    EXPECT_FALSE(RescanBus(address({{FieldNodePath, "\\\\.\\Scsi9:"}})));
    EXPECT_EQ(requests().size(), 1u);
}

} // namespace
