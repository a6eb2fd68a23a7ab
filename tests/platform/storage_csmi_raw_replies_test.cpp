// A CSMI port whose probe replies are given as bytes ("rawReplies" of its
// "csmi"): each reaches the caller unchanged as the request's payload, cut
// to it, a test can set them at run time, and bad bytes are refused with
// their path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "described_machine.h"
#include "platform/sync.h"
#include "platform/testing.h"
#include "sim/csmi_port.h"
#include "storage_miniport_buffer.h"
#include "support/small_machines.h"

namespace {

using describedtest::hexText;
using describedtest::json;
using storagetest::MiniportRequest;

constexpr char kPort[] = "\\\\.\\Scsi2:";

// The small CSMI host bus adapter, its port given these replies.
json storage(json raw) {
    json storage = json::parse(storagemachines::kCsmiHba);
    storage["adapters"][0]["csmi"]["rawReplies"] = std::move(raw);
    return storage;
}

class CsmiRawReplies : public describedtest::DescribedMachine {};

TEST_F(CsmiRawReplies, GivenProbeRepliesArriveUnchangedAndRunTimeRepliesReplaceThem) {
    const std::vector<uint8_t> phys = {40, 0, 0, 0, 0x10, 0x07, 0x00};
    std::vector<uint8_t> longInfo(300);
    for (size_t i = 0; i < longInfo.size(); ++i) {
        longInfo[i] = static_cast<uint8_t>(i + 1);
    }
    use(machine({{"storage", storage({{"phyInfo", hexText(phys)}, {"driverInfo", hexText(longInfo)}})}}));
    HANDLE node = storagetest::openDevice(kPort);
    ASSERT_NE(node, INVALID_HANDLE_VALUE);
    MiniportRequest phyRequest("CSMISAS", 20, 28 + 2052);
    std::fill(phyRequest.bytes.begin() + 28, phyRequest.bytes.end(), 0xEE);
    const auto& phyInfo = phyRequest.send(node);
    ASSERT_TRUE(phyInfo.ok);
    EXPECT_EQ(phyInfo.returnCode(), 0u);
    EXPECT_EQ(phyInfo.slice(28, phys.size()), phys);
    EXPECT_EQ(phyInfo.slice(28 + phys.size(), 2052 - phys.size()), std::vector<uint8_t>(2052 - phys.size(), 0))
        << "the rest of the payload zeros";
    // Cut to the payload the caller sent; a probe not given is the driver's own.
    auto info = MiniportRequest("CSMIALL", 1, 28 + 174 + 30).send(node);
    EXPECT_EQ(info.slice(28, 204), std::vector<uint8_t>(longInfo.begin(), longInfo.begin() + 204));
    auto config = MiniportRequest("CSMIALL", 2, 208).send(node);
    EXPECT_EQ(config.text(28 + 52), "HBA0SERIAL01");

    sim::CsmiRawReplies later;
    later.controllerStatus = std::vector<uint8_t>{2, 0, 0, 0};
    ASSERT_TRUE(plat::test::setCsmiReplies(kPort, later));
    EXPECT_EQ(MiniportRequest("CSMIALL", 3, 64).send(node).get(28, 4), 2u);
    auto again = MiniportRequest("CSMISAS", 20, 28 + 2052).send(node);
    EXPECT_EQ(again.get(28, 1), 4u) << "the driver's own phy information once more";
    CloseHandle(node);
    EXPECT_FALSE(plat::test::setCsmiReplies("\\\\.\\PhysicalDrive9", later));
}

TEST_F(CsmiRawReplies, BadRepliesAreRefusedWithTheirPath) {
    const std::string at = "/storage/adapters/0/csmi/rawReplies/";
    expectRefused(machine({{"storage", storage({{"phyInfo", hexText(std::vector<uint8_t>(4097))}})}}),
                  at + "phyInfo: is longer than 4096 bytes");
    expectRefused(machine({{"storage", storage({{"phyInfo", "ABC"}})}}),
                  at + "phyInfo: has an odd number of hexadecimal digits (3)");
    expectRefused(machine({{"storage", storage({{"sspPassThrough", "00"}})}}), at + "sspPassThrough: unknown key");
}

} // namespace
