// An expander whose SMP response frames are given as bytes ("rawReplies" of
// the device): each reaches the caller of SMP pass-through unchanged, cut to
// the allocated response length, a test can set them at run time, and bad
// bytes are refused with their path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "described_machine.h"
#include "platform/testing.h"
#include "sim/sas.h"
#include "storage_miniport_buffer.h"
#include "support/small_machines.h"

namespace {

using describedtest::hexText;
using describedtest::json;
using storagetest::MiniportRequest;

constexpr char kPort[] = "\\\\.\\Scsi2:";
constexpr uint64_t kExpander = 0x500605B0000000FF;
// SMP pass-through buffer: the response's length and the response.
constexpr size_t kResponseBytes = 1068;
constexpr size_t kResponse = 1072;

// The small CSMI host bus adapter, its expander given these replies.
json storage(json raw) {
    json storage = json::parse(storagemachines::kCsmiHba);
    storage["adapters"][0]["devices"][1]["rawReplies"] = std::move(raw);
    return storage;
}

// The response frame to an SMP request frame sent to the expander.
std::vector<uint8_t> answer(HANDLE node, const std::vector<uint8_t>& frame) {
    MiniportRequest r = storagetest::smp(kExpander, frame);
    const auto& sent = r.send(node);
    EXPECT_EQ(sent.returnCode(), 0u);
    return sent.slice(kResponse, sent.get(kResponseBytes, 4));
}

std::vector<uint8_t> discover(uint8_t phy, uint8_t allocated = 0) {
    return {0x40, 0x10, allocated, 0, 0, 0, 0, 0, 0, phy, 0, 0};
}

class SmpRawReplies : public describedtest::DescribedMachine {};

TEST_F(SmpRawReplies, GivenFramesArriveUnchangedAndRunTimeFramesReplaceThem) {
    const std::vector<uint8_t> general = {0x41, 0x00, 0x00, 0x00, 0xFF, 0xEE, 0xDD};
    std::vector<uint8_t> longDiscover(40);
    for (size_t i = 0; i < longDiscover.size(); ++i) {
        longDiscover[i] = static_cast<uint8_t>(i + 1);
    }
    use(machine({{"storage", storage({{"reportGeneral", hexText(general)},
                                       {"discover", {{"09", hexText(longDiscover)}}}})}}));
    HANDLE node = storagetest::openDevice(kPort);
    ASSERT_NE(node, INVALID_HANDLE_VALUE);
    EXPECT_EQ(answer(node, {0x40, 0x00, 0x00, 0x00}), general);
    // Given for a phy the expander lacks; cut to two dwords after the header.
    EXPECT_EQ(answer(node, discover(9)), longDiscover);
    EXPECT_EQ(answer(node, discover(9, 2)), std::vector<uint8_t>(longDiscover.begin(), longDiscover.begin() + 12));
    // A phy not given is the expander's own.
    const std::vector<uint8_t> own = answer(node, discover(2));
    ASSERT_EQ(own.size(), 108u);
    EXPECT_EQ(own[2], 0x00) << "function accepted";
    EXPECT_EQ(own[9], 2);

    sim::SmpRawReplies later;
    later.discover[2] = {0x41, 0x10, 0x10, 0x00};
    ASSERT_TRUE(plat::test::setSmpReplies(kPort, kExpander, later));
    EXPECT_EQ(answer(node, discover(2)), later.discover[2]);
    const std::vector<uint8_t> ownGeneral = answer(node, {0x40, 0x00, 0x00, 0x00});
    ASSERT_EQ(ownGeneral.size(), 72u);
    EXPECT_EQ(ownGeneral[9], 4) << "the expander's own REPORT GENERAL once more";
    CloseHandle(node);
    EXPECT_FALSE(plat::test::setSmpReplies(kPort, 0x5000C500000000A1, later)) << "a disk, not an expander";
    EXPECT_FALSE(plat::test::setSmpReplies("\\\\.\\PhysicalDrive9", kExpander, later));
}

TEST_F(SmpRawReplies, BadFramesAreRefusedWithTheirPath) {
    const std::string at = "/storage/adapters/0/devices/1/rawReplies/";
    expectRefused(machine({{"storage", storage({{"reportGeneral", hexText(std::vector<uint8_t>(1025))}})}}),
                  at + "reportGeneral: is longer than 1024 bytes");
    expectRefused(machine({{"storage", storage({{"discover", {{"2", "41"}}}})}}),
                  at + "discover/2: is not a phy identifier of two hexadecimal digits");
    expectRefused(machine({{"storage", storage({{"reportManufacturer", "41"}})}}),
                  at + "reportManufacturer: unknown key");
}

} // namespace
