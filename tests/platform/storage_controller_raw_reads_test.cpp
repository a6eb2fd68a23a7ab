// A RAID controller whose management reads and report-LUNs replies are
// given as bytes ("rawReplies" of its "ciss"): the reads of those opcodes
// reach the caller unchanged, whatever device they name, the reports
// unchanged but cut to the allocation length, a test can set both at run
// time, and bad bytes are refused with their path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "described_machine.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "platform/testing.h"
#include "sim/ciss_controller.h"
#include "storage_ciss_request.h"

namespace {

using describedtest::hexText;
using describedtest::json;
using storagetest::cissPassThrough;
using storagetest::kRead;

constexpr char kAdapter[] = "\\\\.\\Scsi1:";

// A management read naming a drive by the selector's top byte and index high.
std::vector<uint8_t> managementRead(uint8_t opcode, uint16_t length, uint16_t drive = 0) {
    return {0x26, 0, static_cast<uint8_t>(drive), 0, 0, 0, opcode, static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(length), static_cast<uint8_t>(drive >> 8)};
}

// REPORT PHYSICAL LUNS (C3 02) or REPORT LOGICAL LUNS (C2 01) with the
// allocation length in bytes 6 to 9.
std::vector<uint8_t> reportLuns(uint8_t opcode, uint32_t allocation) {
    return {opcode,
            static_cast<uint8_t>(opcode == 0xC3 ? 0x02 : 0x01),
            0,
            0,
            0,
            0,
            static_cast<uint8_t>(allocation >> 24),
            static_cast<uint8_t>(allocation >> 16),
            static_cast<uint8_t>(allocation >> 8),
            static_cast<uint8_t>(allocation),
            0,
            0};
}

json storage(json raw) {
    json ciss = {
        {"firmware", "2.60"},
        {"driver", {{"name", "xqcisss3.sys"}, {"description", "Simulated driver"}, {"revision", {1, 2, 3, 4}}}}};
    if (!raw.is_null()) {
        ciss["rawReplies"] = std::move(raw);
    }
    return {{"adapters", json::array({{{"name", "ctrl0"},
                                       {"pci", {{"vendor", "9005"}, {"device", "028F"}}},
                                       {"service", "xqcisss3"},
                                       {"objects", {kAdapter}},
                                       {"ciss", ciss}}})}};
}

class ControllerRawReads : public describedtest::DescribedMachine {
protected:
    static storagetest::Reply read(const std::vector<uint8_t>& cdb, size_t length) {
        HANDLE adapter = CreateFileA(kAdapter, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(adapter, INVALID_HANDLE_VALUE);
        auto reply = cissPassThrough(adapter, {}, cdb, kRead, length);
        CloseHandle(adapter);
        return reply;
    }
};

TEST_F(ControllerRawReads, GivenReadsArriveUnchangedForAnyDeviceAndRunTimeReadsReplaceThem) {
    const std::vector<uint8_t> identify = {0x01, 0x00, 0x00, 0x00, 0x00, 'X', 'Y', 'Z', 'W', 0xFF};
    std::vector<uint8_t> drive(3000);
    for (size_t i = 0; i < drive.size(); ++i) {
        drive[i] = static_cast<uint8_t>(i);
    }
    use(machine({{"storage", storage({{"managementReads", {{"11", hexText(identify)}, {"15", hexText(drive)}}}})}}));
    const auto id = read(managementRead(0x11, 1024), 1024);
    ASSERT_TRUE(id.ok);
    EXPECT_EQ(id.commandStatus, 2) << "the controller had less than asked";
    EXPECT_EQ(std::vector<uint8_t>(id.data.begin(), id.data.begin() + 10), identify);
    // A drive the controller does not have: the given reply all the same,
    // cut to the transfer length.
    const auto identifyDrive = read(managementRead(0x15, 2560, 77), 2560);
    ASSERT_TRUE(identifyDrive.ok);
    EXPECT_EQ(identifyDrive.commandStatus, 0);
    EXPECT_EQ(identifyDrive.data, std::vector<uint8_t>(drive.begin(), drive.begin() + 2560));

    ASSERT_TRUE(plat::test::setManagementReads(kAdapter, {{0x11, {0xAB}}}));
    EXPECT_EQ(read(managementRead(0x11, 1024), 1024).data[0], 0xAB);
    // A read no longer given is built by the controller again: no such drive.
    EXPECT_EQ(read(managementRead(0x15, 2560, 77), 2560).commandStatus, 1);
    EXPECT_FALSE(plat::test::setManagementReads("\\\\.\\Scsi7:", {}));
}

TEST_F(ControllerRawReads, GivenLunReportsArriveUnchangedCutToTheAllocationAndRunTimeReportsReplaceThem) {
    // List lengths no controller gives: past the bytes that follow, and not
    // a whole number of entries.
    const std::vector<uint8_t> physical = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0, 1, 2, 3, 4, 5};
    std::vector<uint8_t> logical = {0, 0, 0, 5, 0x01, 0, 0, 0};
    for (uint8_t i = 0; i < 40; ++i) {
        logical.push_back(static_cast<uint8_t>(0x80 + i));
    }
    use(machine({{"storage",
                  storage({{"reportPhysicalLuns", hexText(physical)}, {"reportLogicalLuns", hexText(logical)}})}}));
    constexpr size_t kBuffer = 4096;
    struct Case {
        uint8_t opcode;
        uint32_t allocation;
        const std::vector<uint8_t>& given;
    };
    for (const Case& c : {Case{0xC3, kBuffer, physical}, Case{0xC3, 6, physical}, Case{0xC2, kBuffer, logical},
                          Case{0xC2, 20, logical}}) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.opcode} << std::dec << " allocation " << c.allocation);
        const auto reply = read(reportLuns(c.opcode, c.allocation), kBuffer);
        ASSERT_TRUE(reply.ok);
        const size_t moved = std::min<size_t>(c.given.size(), c.allocation);
        std::vector<uint8_t> expected(c.given.begin(), c.given.begin() + static_cast<std::ptrdiff_t>(moved));
        expected.resize(kBuffer);
        EXPECT_EQ(reply.data, expected);
    }
    // The command block is still checked: a format the controller does not
    // report in is refused.
    std::vector<uint8_t> shortFormat = reportLuns(0xC3, kBuffer);
    shortFormat[1] = 0;
    EXPECT_EQ(read(shortFormat, kBuffer).commandStatus, 1);

    sim::CissRawReports reports;
    reports.physical = std::vector<uint8_t>{0xAB};
    ASSERT_TRUE(plat::test::setLunReports(kAdapter, reports));
    EXPECT_EQ(read(reportLuns(0xC3, 16), 16).data[0], 0xAB);
    // A report no longer given is built by the controller again: no logical drives.
    EXPECT_EQ(read(reportLuns(0xC2, 16), 16).data,
              (std::vector<uint8_t>{0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(plat::test::setLunReports("\\\\.\\Scsi7:", reports));
}

TEST_F(ControllerRawReads, BadReadsAreRefusedWithTheirPath) {
    const std::string at = "/storage/adapters/0/ciss/rawReplies/";
    expectRefused(machine({{"storage", storage({{"managementReads", {{"1", "00"}}}})}}),
                  at + "managementReads/1: is not an opcode of two hexadecimal digits");
    expectRefused(machine({{"storage", storage({{"managementReads", {{"11", hexText(std::vector<uint8_t>(65536))}}}})}}),
                  at + "managementReads/11: is longer than 65535 bytes");
    expectRefused(machine({{"storage", storage({{"reportPhysical", "00"}})}}), at + "reportPhysical: unknown key");
}

} // namespace
