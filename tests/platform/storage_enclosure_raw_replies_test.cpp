// An enclosure processor behind a RAID controller whose diagnostic pages are
// given as bytes ("rawReplies" of the physical device): a given page reaches
// the caller of the controller's pass-through unchanged, cut to the
// allocation length, pages not given are its own, a test can replace them
// at run time, and a bad page code is refused with its path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "described_machine.h"
#include "platform/testing.h"
#include "sim/ciss_controller.h"
#include "sim/scsi_logical_unit.h"
#include "storage_ciss_request.h"
#include "storage_miniport_buffer.h"

namespace {

using describedtest::hexText;
using describedtest::json;
using storagetest::kRead;

constexpr char kController[] = "\\\\.\\Scsi1:";
constexpr uint16_t kProcessor = 8;
constexpr size_t kBuffer = 64;

// A controller with one enclosure processor, given these replies.
json storage(json raw) {
    json processor = {{"name", "sep0"},
                      {"number", kProcessor},
                      {"kind", "enclosure"},
                      {"identity", {{"vendor", "SIMVEND"}, {"product", "SIMJBOD"}, {"revision", "0100"},
                                    {"serial", "SEP0001"}, {"naa", "5000C500000001E8"}}},
                      {"ses", {{"types", {{{"type", 2}, {"elementTexts", {"PS1"}}}}}}},
                      {"rawReplies", std::move(raw)}};
    json ciss = {{"firmware", "2.60"},
                 {"driver", {{"name", "xqcisss3.sys"}, {"description", "Simulated driver"}, {"revision", {1, 2, 3, 4}}}},
                 {"physical", json::array({processor})}};
    return {{"adapters", json::array({{{"name", "ctrl0"},
                                       {"pci", {{"vendor", "9005"}, {"device", "028F"}}},
                                       {"service", "xqcisss3"},
                                       {"objects", {kController}},
                                       {"ciss", ciss}}})}};
}

// These bytes at the start of the pass-through's data buffer, zeros after.
std::vector<uint8_t> inBuffer(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> buffer(kBuffer, 0);
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    return buffer;
}

class EnclosureRawReplies : public describedtest::DescribedMachine {};

TEST_F(EnclosureRawReplies, GivenDiagnosticPagesArriveUnchangedAndRunTimePagesReplaceThem) {
    const std::vector<uint8_t> configuration = {0x01, 0x00, 0xFF, 0xFF, 0xAA, 0xBB};
    const std::vector<uint8_t> vendorPage = {0x80, 0x00, 0x00, 0x01, 0x42};
    use(machine({{"storage", storage({{"diagnosticPages", {{"01", hexText(configuration)},
                                                           {"80", hexText(vendorPage)}}}})}}));
    HANDLE node = storagetest::openDevice(kController);
    ASSERT_NE(node, INVALID_HANDLE_VALUE);
    const auto address = sim::CissController::physicalAddress(kProcessor);
    const auto read = [&](uint8_t page, uint8_t allocation) {
        const auto reply =
            storagetest::cissPassThrough(node, address, {0x1C, 0x01, page, 0, allocation, 0}, kRead, kBuffer);
        EXPECT_TRUE(reply.ok);
        EXPECT_EQ(reply.scsiStatus, 0) << "page " << int{page};
        return reply.data;
    };
    // The length field claims far more than follows: answered as given.
    EXPECT_EQ(read(0x01, kBuffer), inBuffer(configuration));
    EXPECT_EQ(read(0x01, 3), inBuffer({0x01, 0x00, 0xFF}));
    EXPECT_EQ(read(0x80, kBuffer), inBuffer(vendorPage)) << "a page the processor lacks, answered as given";
    EXPECT_EQ(read(0x07, kBuffer)[0], 0x07) << "a page not given is the processor's own";

    sim::scsi::RawReplies later;
    later.diagnosticPages[0x07] = {0x07, 0x00, 0x00, 0x00};
    ASSERT_TRUE(plat::test::setPhysicalRawReplies(kController, kProcessor, later));
    EXPECT_EQ(read(0x07, kBuffer), inBuffer(later.diagnosticPages[0x07]));
    EXPECT_EQ(read(0x01, kBuffer)[8], 0x11) << "its own configuration page once more";
    CloseHandle(node);
    EXPECT_FALSE(plat::test::setPhysicalRawReplies(kController, 9, later)) << "no device of that number";
    EXPECT_FALSE(plat::test::setPhysicalRawReplies("\\\\.\\Scsi7:", kProcessor, later));
}

TEST_F(EnclosureRawReplies, BadPageCodeIsRefusedWithItsPath) {
    expectRefused(machine({{"storage", storage({{"diagnosticPages", {{"1", "01"}}}})}}),
                  "/storage/adapters/0/ciss/physical/0/rawReplies/diagnosticPages/1: is not a page code of two "
                  "hexadecimal digits");
}

} // namespace
