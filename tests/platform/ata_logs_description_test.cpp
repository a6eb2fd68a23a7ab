// An ATA drive's "microcode", "downloadPage", "gplLogDirectory" and
// "smartLogDirectory" and the "dataRequest" fault in a machine description:
// what the reader accepts, what reaches the drive, and what it refuses,
// named by path.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "described_machine.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "storage_ata_request.h"

namespace {

using describedtest::json;

class AtaLogsDescription : public describedtest::DescribedMachine {
protected:
    static json storage() {
        json ata = {{"name", "ata0"},
                    {"address", {{"path", 0}, {"target", 2}, {"lun", 0}}},
                    {"kind", "ataDisk"},
                    {"ata",
                     {{"model", "SIMATA SSD"},
                      {"serial", "A1"},
                      {"firmware", "F1"},
                      {"microcode",
                       {{"supported", true},
                        {"offsets", false},
                        {"valid", false},
                        {"offsetsDeferred", false},
                        {"immediate", true},
                        {"offsetsImmediate", false}}},
                      {"downloadPage", {{"bufferKiB", 1024}, {"fastModes", 31}}},
                      {"gplLogDirectory", {{"version", 2}, {"entries", {{"30", 4}, {"D0", 1}, {"e1", 1}}}}},
                      {"smartLogDirectory", {{"version", 0}, {"entries", {{"A0", 255}}}}}}}};
        return {{"adapters", json::array({{{"name", "ahci0"},
                                           {"pci", {{"vendor", "8086"}, {"device", "A282"}}},
                                           {"service", "storahci"},
                                           {"objects", {"\\\\.\\Scsi0:"}},
                                           {"targets", json::array({ata})}}})},
                {"faults", json::array({{{"match", {{"command", "DOWNLOAD MICROCODE"}, {"nth", 1}}},
                                         {"action", {{"kind", "dataRequest"}}}}})}};
    }
};

TEST_F(AtaLogsDescription, TheFieldsReachTheDrive) {
    use(machine({{"storage", storage()}}));
    HANDLE adapter = CreateFileA("\\\\.\\Scsi0:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(adapter, INVALID_HANDLE_VALUE);
    const std::array<UCHAR, 3> address{0, 2, 0};
    // READ LOG EXT of the directory; SMART READ LOG of its own.
    const auto gpl = atatest::send(adapter, atatest::kIn, {0, 1, 0x00, 0, 0, 0x40, 0x2F, 0}, {},
                                   std::vector<uint8_t>(512), address);
    const auto smart = atatest::send(adapter, ATA_FLAGS_DRDY_REQUIRED | ATA_FLAGS_DATA_IN,
                                     {0xD5, 1, 0x00, 0x4F, 0xC2, 0x40, 0xB0, 0}, {}, std::vector<uint8_t>(512), address);
    const auto page = atatest::send(adapter, atatest::kIn, {0, 1, 0xD0, 0, 0, 0x40, 0x2F, 0}, {},
                                    std::vector<uint8_t>(512), address);
    const auto identify = atatest::send(adapter, atatest::kIn, {0, 1, 0, 0, 0, 0x40, 0xEC, 0}, {},
                                        std::vector<uint8_t>(512), address);
    const auto download = atatest::send(adapter, atatest::kOut, {0x07, 1, 0, 0, 0, 0x40, 0x92, 0}, {},
                                        std::vector<uint8_t>(512), address);
    CloseHandle(adapter);
    ASSERT_TRUE(gpl.ok && smart.ok && page.ok && identify.ok && download.ok);
    EXPECT_EQ(std::vector<uint8_t>(gpl.data.begin(), gpl.data.begin() + 2), (std::vector<uint8_t>{2, 0}));
    EXPECT_EQ(gpl.data[2 * 0x30], 4);
    EXPECT_EQ(gpl.data[2 * 0xE1], 1);
    EXPECT_EQ(smart.data[0], 0);
    EXPECT_EQ(smart.data[2 * 0xA0], 255);
    EXPECT_EQ(smart.data[2 * 0x30], 0);
    EXPECT_EQ(std::vector<uint8_t>(page.data.begin() + 10, page.data.begin() + 12), (std::vector<uint8_t>{4, 0}));
    EXPECT_EQ(page.data[53], 0x1F);
    EXPECT_EQ(identify.data[2 * 86] & 0x01, 0x01);
    EXPECT_EQ(identify.data[2 * 120] & 0x10, 0x00);
    EXPECT_EQ(download.record.CurrentTaskFile[6], 0x58);
}

TEST_F(AtaLogsDescription, RefusesWhatItCannotUseByItsPath) {
    struct Case {
        std::function<void(json&)> change;
        std::string message;
    };
    const std::string path = "/storage/adapters/0/targets/0/ata";
    const auto ata = [](json& s) -> json& { return s["adapters"][0]["targets"][0]["ata"]; };
    const Case cases[] = {
        {[&](json& s) { ata(s)["microcode"]["valid"] = 1; }, path + "/microcode/valid"},
        {[&](json& s) { ata(s)["microcode"]["deferred"] = true; }, path + "/microcode/deferred: unknown key"},
        {[&](json& s) { ata(s)["downloadPage"]["fastModes"] = 32; }, path + "/downloadPage/fastModes"},
        {[&](json& s) { ata(s)["gplLogDirectory"]["version"] = 65536; }, path + "/gplLogDirectory/version"},
        {[&](json& s) { ata(s)["gplLogDirectory"]["entries"]["00"] = 1; },
         path + "/gplLogDirectory/entries/00: is not a log address"},
        {[&](json& s) { ata(s)["gplLogDirectory"]["entries"]["130"] = 1; },
         path + "/gplLogDirectory/entries/130: is not a log address"},
        {[&](json& s) { ata(s)["gplLogDirectory"]["entries"]["E1"] = 1; },
         path + "/gplLogDirectory/entries/e1: lists log e1 a second time"},
        {[&](json& s) { ata(s)["gplLogDirectory"]["entries"]["30"] = 0; }, path + "/gplLogDirectory/entries/30"},
        {[&](json& s) { ata(s)["smartLogDirectory"]["entries"]["A0"] = 256; }, path + "/smartLogDirectory/entries/A0"},
        {[&](json& s) { ata(s)["smartLogDirectory"]["pages"] = 1; }, path + "/smartLogDirectory/pages: unknown key"},
        {[&](json& s) { s["faults"][0]["action"]["bytes"] = 4; }, "/storage/faults/0/action/bytes: unknown key"},
    };
    for (const Case& c : cases) {
        json s = storage();
        c.change(s);
        expectRefused(machine({{"storage", s}}), c.message);
    }
}

} // namespace
