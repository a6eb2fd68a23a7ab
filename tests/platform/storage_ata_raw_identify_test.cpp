// An ATA disk whose IDENTIFY DEVICE data or logs are given as bytes
// ("rawReplies" of its "ata"): the command and the IDENTIFY DEVICE data log
// carry the data unchanged, a test can set it at run time, a log is read in
// whole pages and listed, and bad bytes are refused with their path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "described_machine.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "platform/testing.h"
#include "storage_ata_request.h"

namespace {

using describedtest::hexText;
using describedtest::json;

constexpr char kDrive[] = "\\\\.\\PhysicalDrive0";

json storage(json raw) {
    json ata = {{"model", "SIMATA RAW"}, {"serial", "R1"}, {"firmware", "F1"}};
    if (!raw.is_null()) {
        ata["rawReplies"] = std::move(raw);
    }
    return {{"adapters", json::array({{{"name", "ahci0"},
                                       {"pci", {{"vendor", "8086"}, {"device", "A282"}}},
                                       {"service", "storahci"},
                                       {"targets", json::array({{{"name", "ata0"},
                                                                 {"address", {{"path", 0}, {"target", 0}, {"lun", 0}}},
                                                                 {"kind", "ataDisk"},
                                                                 {"objects", {kDrive}},
                                                                 {"ata", ata}}})}}})}};
}

class AtaRawIdentify : public describedtest::DescribedMachine {
protected:
    // IDENTIFY DEVICE into a 512-byte buffer of 0xEE.
    static atatest::Exchange identify() {
        HANDLE drive = CreateFileA(kDrive, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(drive, INVALID_HANDLE_VALUE);
        auto e = atatest::send(drive, atatest::kIn, {0, 1, 0, 0, 0, 0x40, 0xEC, 0}, {},
                               std::vector<uint8_t>(512, 0xEE));
        CloseHandle(drive);
        return e;
    }
};

TEST_F(AtaRawIdentify, GivenBytesArriveUnchangedAndRunTimeBytesReplaceThem) {
    std::vector<uint8_t> given(300);
    for (size_t i = 0; i < given.size(); ++i) {
        given[i] = static_cast<uint8_t>(i * 7);
    }
    use(machine({{"storage", storage({{"identifyDevice", hexText(given)}})}}));
    const auto first = identify();
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.record.DataTransferLength, 300u) << "a short reply moves what it has";
    EXPECT_EQ(std::vector<uint8_t>(first.data.begin(), first.data.begin() + 300), given);
    EXPECT_EQ(first.data[300], 0xEE);

    // Page 1 of the IDENTIFY DEVICE data log (0x30) holds the same bytes.
    HANDLE drive = CreateFileA(kDrive, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    const auto log = atatest::send(drive, atatest::kIn, {0, 1, 0x30, 1, 0, 0x40, 0x2F, 0}, {},
                                   std::vector<uint8_t>(512));
    CloseHandle(drive);
    ASSERT_TRUE(log.ok);
    EXPECT_EQ(std::vector<uint8_t>(log.data.begin(), log.data.begin() + 300), given);

    const std::vector<uint8_t> later(512, 0x3C);
    ASSERT_TRUE(plat::test::setIdentifyDeviceReply(kDrive, later));
    EXPECT_EQ(identify().data, later);
    EXPECT_FALSE(plat::test::setIdentifyDeviceReply("\\\\.\\PhysicalDrive7", later));
}

// A log given as bytes is read in whole pages, zeros after the bytes, and
// the log directory lists its page count in the word of its address, also
// at an address the drive keeps no log of its own (0x80, host specific) and
// at the last word of the directory (0xFF).
TEST_F(AtaRawIdentify, AGivenLogIsListedAndReadInWholePages) {
    struct Case {
        uint8_t address;
        size_t length;
        uint8_t pages;
    };
    const Case cases[] = {
        {0xB6, 600, 2},
        {0x80, 300, 1},
        {0xFF, 1025, 3},
    };
    for (const Case& c : cases) {
        const std::string address = hexText({c.address});
        SCOPED_TRACE(address);
        std::vector<uint8_t> given(c.length);
        for (size_t i = 0; i < given.size(); ++i) {
            given[i] = static_cast<uint8_t>(i * 5 + 1);
        }
        use(machine({{"storage", storage({{"logs", {{address, hexText(given)}}}})}}));
        HANDLE drive = CreateFileA(kDrive, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        const auto directory = atatest::send(drive, atatest::kIn, {0, 1, 0x00, 0, 0, 0x40, 0x2F, 0}, {},
                                             std::vector<uint8_t>(512));
        const auto log = atatest::send(drive, atatest::kIn, {0, c.pages, c.address, 0, 0, 0x40, 0x2F, 0}, {},
                                       std::vector<uint8_t>(c.pages * 512u, 0xEE));
        CloseHandle(drive);
        ASSERT_TRUE(directory.ok && log.ok);
        EXPECT_EQ(log.record.CurrentTaskFile[6], 0x50) << "read without error";
        EXPECT_EQ(directory.data[2 * c.address], c.pages);
        EXPECT_EQ(directory.data[2 * c.address + 1], 0);
        std::vector<uint8_t> pages = given;
        pages.resize(c.pages * 512u, 0);
        EXPECT_EQ(log.data, pages);
    }
}

TEST_F(AtaRawIdentify, BadBytesAreRefusedWithTheirPath) {
    const std::string at = "/storage/adapters/0/targets/0/ata/rawReplies/";
    expectRefused(machine({{"storage", storage({{"identifyDevice", hexText(std::vector<uint8_t>(513))}})}}),
                  at + "identifyDevice: is longer than 512 bytes");
    expectRefused(machine({{"storage", storage({{"identifyDevice", "0G"}})}}),
                  at + "identifyDevice: holds \"G\" at character 1, not a hexadecimal digit");
    expectRefused(machine({{"storage", storage({{"readLog", "00"}})}}), at + "readLog: unknown key");
    expectRefused(machine({{"storage", storage({{"logs", {{"00", "01"}}}})}}),
                  at + "logs/00: is not a log address of two hexadecimal digits, 01 to FF");
    expectRefused(machine({{"storage", storage({{"logs", {{"B6", hexText(std::vector<uint8_t>(65537))}}}})}}),
                  at + "logs/B6: is longer than 65536 bytes");
}

} // namespace
