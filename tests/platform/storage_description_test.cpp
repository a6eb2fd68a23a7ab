// The storage section of a machine description: the example's disk, a
// described disk with its firmware images, faults and request log file, and
// the fields the reader refuses, named by their JSON path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/ata_pass_through.h"
#include "sim/faults.h"
#include "storage_ciss_request.h"
#include "storage_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using storagetest::send;

// Builds the path of the example description from OSTREL_SOURCE_DIR when it is set, else from the
// OSTREL_SOURCE_DIR_FALLBACK macro. The tests then find examples/machine/machine.json in the
// source tree wherever they run.
std::string exampleMachine() {
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    return std::string(source != nullptr ? source : OSTREL_SOURCE_DIR_FALLBACK) + "/examples/machine/machine.json";
}

// Opens a device object for reading and writing, shared for both, with OPEN_EXISTING. A name the
// loaded machine does not provide yields INVALID_HANDLE_VALUE, which each test checks before it
// sends anything.
HANDLE open(const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

// Gives each test a scratch folder holding the description it loads, the folder behind drive C and
// the firmware image that described devices name.
class StorageDescription : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time from sharing,
        // or removing, each other's folder.
        folder = fs::temp_directory_path() / ("ostrel-storage-" + std::to_string(::getpid()));
        // machine() maps drive letter C to this folder by the relative name "C".
        fs::create_directories(folder / "C");
        // The image is 4096 bytes of 'F'. Each download below sends exactly these bytes with a
        // WRITE BUFFER parameter list length of 0x001000, so image and download agree in size and
        // content.
        std::ofstream(folder / "image.bin", std::ios::binary) << std::string(4096, 'F');
    }
    void TearDown() override {
        // The machine is reset before the folder goes, so the next test starts with no machine,
        // fault list or request log left from this one.
        plat::test::resetMachine();
        fs::remove_all(folder);
    }

    // A SCSI disk at path 0, target 2, LUN 0, reached as PhysicalDrive0, with one image,
    // "image.bin", of revision C300. Each call returns a fresh copy, so a case can change it
    // freely.
    static json disk() {
        return {{"name", "disk0"},
                {"address", {{"path", 0}, {"target", 2}, {"lun", 0}}},
                {"kind", "scsiDisk"},
                {"identity", {{"vendor", "SIMVEND"}, {"product", "SIMDISK"}, {"revision", "A100"}, {"serial", "S1"}}},
                {"firmwareImages", json::array({{{"file", "image.bin"}, {"revision", "C300"}}})},
                {"objects", {"\\\\.\\PhysicalDrive0"}}};
    }
    // Wraps a storage section in a whole description, with drive C mapped to the folder that SetUp
    // created.
    static json machine(const json& storage) {
        return {{"drives", json::array({{{"letter", "C"}, {"folder", "C"}}})}, {"storage", storage}};
    }
    // One adapter named sas0 holding disk(). The request log names that target "sas0/0:2:0", built
    // from this name and the disk's path, target and LUN.
    static json oneDisk() {
        return {{"adapters", json::array({{{"name", "sas0"},
                                           {"pci", {{"vendor", "1000"}, {"device", "0097"}}},
                                           {"service", "plainsas"},
                                           {"objects", {"\\\\.\\Scsi0:"}},
                                           {"targets", json::array({disk()})}}})}};
    }
    // Writes the description to machine.json in the scratch folder, replacing any earlier one, and
    // loads it. On refusal it returns false with the reason in *error. Relative names such as
    // image.bin and the request log resolve beside this file, as the tests below bear out.
    bool load(const json& description, std::string* error) {
        const fs::path file = folder / "machine.json";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before loadMachine reads the file.
        std::ofstream(file) << description.dump(2);
        return plat::test::loadMachine(file.string(), error);
    }

    fs::path folder;
};

// Both the physical drive name and the volume name reach one SCSI disk. Its 36-byte INQUIRY data
// from byte 8 on is the vendor (8 characters), product (16) and revision (4), 28 characters in
// all.
TEST_F(StorageDescription, TheExampleMachineHasOneScsiDisk) {
    std::string error;
    ASSERT_TRUE(plat::test::loadMachine(exampleMachine(), &error)) << error;
    for (const char* name : {"\\\\.\\PhysicalDrive0", "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-100000000000}\\"}) {
        HANDLE drive = open(name);
        ASSERT_NE(drive, INVALID_HANDLE_VALUE) << name;
        // Opcode 0x12 is INQUIRY; byte 4 asks for 36 bytes.
        const auto r = send(drive, {0x12, 0, 0, 0, 36, 0}, 36);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(std::string(r.data.begin() + 8, r.data.end()), "SIMVEND SIMDISK 1200    A100");
        CloseHandle(drive);
    }
}

TEST_F(StorageDescription, ADescribedDiskTakesItsImageAndItsFaultsAndLogsToTheNamedFile) {
    json storage = oneDisk();
    // The busy fault matches the first TEST UNIT READY and holds for 2 tries. So the first two
    // commands below answer BUSY (0x08) and the third answers GOOD (0x00).
    storage["faults"] = json::array({{{"match", {{"command", "TEST UNIT READY"}, {"nth", 1}}},
                                      {"action", {{"kind", "busy"}, {"tries", 2}}}}});
    storage["requestLog"] = "requests.jsonl";
    std::string error;
    ASSERT_TRUE(load(machine(storage), &error)) << error;
    HANDLE drive = open("\\\\.\\PhysicalDrive0");
    ASSERT_NE(drive, INVALID_HANDLE_VALUE);
    // The description's single fault is in place once the machine is loaded.
    ASSERT_EQ(plat::test::faults().list().size(), 1u);
    EXPECT_EQ(send(drive, {0x00, 0, 0, 0, 0, 0}, 0).record.ScsiStatus, 0x08);
    EXPECT_EQ(send(drive, {0x00, 0, 0, 0, 0, 0}, 0).record.ScsiStatus, 0x08);
    EXPECT_EQ(send(drive, {0x00, 0, 0, 0, 0, 0}, 0).record.ScsiStatus, 0x00);
    // WRITE BUFFER (0x3B) in mode 5 with a parameter list length of 0x001000 in bytes 6-8, that is
    // 4096 bytes of 'F', the same as image.bin. The INQUIRY after it reports the image's revision
    // C300 at bytes 32-35, in place of the identity's A100.
    const auto download = send(drive, {0x3B, 0x05, 0, 0, 0, 0, 0, 0x10, 0x00, 0}, 0, std::vector<uint8_t>(4096, 'F'));
    EXPECT_EQ(download.record.ScsiStatus, 0x00);
    const auto inquiry = send(drive, {0x12, 0, 0, 0, 36, 0}, 36);
    EXPECT_EQ(std::string(inquiry.data.begin() + 32, inquiry.data.end()), "C300");
    CloseHandle(drive);

    // Five requests reached the disk: three TEST UNIT READY, the download and the INQUIRY. The log
    // holds one JSON object per line, each naming the target as adapter/path:target:lun.
    std::ifstream log(folder / "requests.jsonl");
    int lines = 0;
    for (std::string line; std::getline(log, line); ++lines) {
        EXPECT_EQ(json::parse(line)["target"], "sas0/0:2:0");
    }
    EXPECT_EQ(lines, 5);
}

// Each case edits a fresh oneDisk(), and the error must contain the case's message. A message that
// stops at the path and ": " pins only where the refusal points, not its wording.
TEST_F(StorageDescription, RefusesAFieldItCannotUseByItsPath) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        const char* message;
    };
    const std::string target = "/storage/adapters/0/targets/0";
    const Case cases[] = {
        {"an unknown key", [](json& s) { s["adapters"][0]["targets"][0]["colour"] = "red"; },
         "/storage/adapters/0/targets/0/colour: unknown key"},
        {"a kind it does not know", [](json& s) { s["adapters"][0]["targets"][0]["kind"] = "tape"; },
         "/storage/adapters/0/targets/0/kind: \"tape\" is not a target kind"},
        {"a vendor too long", [](json& s) { s["adapters"][0]["targets"][0]["identity"]["vendor"] = "NINECHARS"; },
         "/storage/adapters/0/targets/0/identity/vendor: \"NINECHARS\" is longer than 8"},
        {"a name that is not hexadecimal", [](json& s) { s["adapters"][0]["targets"][0]["identity"]["naa"] = "50G0"; },
         "/storage/adapters/0/targets/0/identity/naa: \"50G0\" is not hexadecimal"},
        {"a PCI identifier too long", [](json& s) { s["adapters"][0]["pci"]["vendor"] = "10000"; },
         "/storage/adapters/0/pci/vendor"},
        {"an image file missing",
         [](json& s) { s["adapters"][0]["targets"][0]["firmwareImages"][0]["file"] = "none.bin"; },
         "/storage/adapters/0/targets/0/firmwareImages/0/file: "},
        {"an image's buffer id past a byte",
         [](json& s) { s["adapters"][0]["targets"][0]["firmwareImages"][0]["bufferId"] = 256; },
         "/storage/adapters/0/targets/0/firmwareImages/0/bufferId: 256 is out of range"},
        {"one object twice, spelt otherwise",
         [](json& s) { s["adapters"][0]["targets"][0]["objects"].push_back("\\\\?\\physicaldrive0\\"); },
         "/storage/adapters/0/targets/0/objects/1: "},
        {"two targets at one address",
         [](json& s) {
             // A second copy of disk() with no objects, so the only clash left is its address:
             // path 0, target 2, LUN 0 again.
             json second = disk();
             second["objects"] = json::array();
             s["adapters"][0]["targets"].push_back(second);
         },
         "/storage/adapters/0/targets/1: another target has its address"},
        {"a LUN out of range", [](json& s) { s["adapters"][0]["targets"][0]["address"]["lun"] = 256; },
         "/storage/adapters/0/targets/0/address/lun: 256 is out of range"},
        {"a fault action it does not know",
         [](json& s) { s["faults"] = json::array({{{"match", json::object()}, {"action", {{"kind", "explode"}}}}}); },
         "/storage/faults/0/action/kind: \"explode\" is not a fault action"},
        {"another action's field",
         [](json& s) {
             // bytes is not a field the busy action takes, so it is refused as an unknown key.
             s["faults"] = json::array({{{"match", json::object()}, {"action", {{"kind", "busy"}, {"bytes", 4}}}}});
         },
         "/storage/faults/0/action/bytes: unknown key"},
        {"a sense format it does not know",
         [](json& s) {
             s["faults"] = json::array({{{"match", json::object()},
                                         {"action", {{"kind", "checkCondition"},
                                                     {"sense", {{"key", 5}}},
                                                     {"format", "short"}}}}});
         },
         "/storage/faults/0/action/format: \"short\" is neither"},
        {"an ATA command past a byte",
         [](json& s) {
             // An ATA command is one byte, so 256 is one past the range.
             s["faults"] = json::array({{{"match", {{"ataCommand", 256}}}, {"action", {{"kind", "busy"}}}}});
         },
         "/storage/faults/0/match/ataCommand: 256 is out of range"},
        {"an ATA command given as text",
         [](json& s) {
             // The command written as the text "0x92" is refused; the field takes only a number.
             s["faults"] = json::array({{{"match", {{"ataCommand", "0x92"}}}, {"action", {{"kind", "busy"}}}}});
         },
         "/storage/faults/0/match/ataCommand: "},
        {"a log in a missing folder", [](json& s) { s["requestLog"] = "missing/requests.jsonl"; },
         "/storage/requestLog: "},
    };
    // SCOPED_TRACE names the case in any failure. EXPECT rather than ASSERT lets every case run
    // even after one of them fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json storage = oneDisk();
        c.change(storage);
        std::string error;
        EXPECT_FALSE(load(machine(storage), &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(StorageDescription, TheExampleMachineHasARaidControllerWithDrivesAndAnAtaDisk) {
    std::string error;
    ASSERT_TRUE(plat::test::loadMachine(exampleMachine(), &error)) << error;
    HANDLE controller = open("\\\\.\\Scsi1:");
    ASSERT_NE(controller, INVALID_HANDLE_VALUE);
    // Opcode 0xC3 with byte 1 set to 2, and an allocation length of 56 in bytes 6-9, big-endian.
    const auto report = storagetest::cissPassThrough(controller, {}, {0xC3, 2, 0, 0, 0, 0, 0, 0, 0, 56, 0, 0},
                                        storagetest::kRead, 56);
    ASSERT_TRUE(report.ok) << report.error;
    // Nine drives, a tape drive, an enclosure processor and an expander.
    EXPECT_EQ(report.data[2] << 8 | report.data[3], 12 * 24);
    EXPECT_EQ(report.data[8 + 16], 1);       // SAS drive, number 0
    // Byte 6 of an entry holds the device number, the same byte that addresses the SATA drive as
    // {0,0,0,0,0,0,1,1} next.
    EXPECT_EQ(report.data[32 + 6], 1);       // SATA drive, number 1
    EXPECT_EQ(report.data[32 + 16], 2);
    // INQUIRY to device number 1 through the controller. Bytes 8-31 are the 8-character vendor,
    // "ATA" padded, then the 16-character product.
    const auto sata = storagetest::cissPassThrough(controller, {0, 0, 0, 0, 0, 0, 1, 1}, {0x12, 0, 0, 0, 36, 0},
                                      storagetest::kRead, 36);
    EXPECT_EQ(std::string(sata.data.begin() + 8, sata.data.begin() + 32), "ATA     SIMSATA SSD 960G");
    // Opcode 0xC2 with byte 1 set to 1, asking for 32 bytes. The check reads byte 8 of the first
    // entry, which follows the 8-byte header.
    const auto logical = storagetest::cissPassThrough(controller, {}, {0xC2, 1, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0},
                                         storagetest::kRead, 32);
    EXPECT_EQ(logical.data[8 + 8], 0x60);
    CloseHandle(controller);

    HANDLE ata = open("\\\\.\\PhysicalDrive2");
    ASSERT_NE(ata, INVALID_HANDLE_VALUE);
    // The structure starts zeroed, so the registers and fields not set below are 0; Length must be
    // the structure's own size.
    ATA_PASS_THROUGH_DIRECT r{};
    std::vector<uint8_t> data(512);
    r.Length = sizeof r;
    r.AtaFlags = ATA_FLAGS_DRDY_REQUIRED | ATA_FLAGS_DATA_IN;
    r.DataTransferLength = 512;
    r.DataBuffer = data.data();
    // CurrentTaskFile[6] is the command register. 0xEC is IDENTIFY DEVICE, which returns one
    // 512-byte sector; hence DATA_IN and the 512-byte buffer.
    r.CurrentTaskFile[6] = 0xEC;
    DWORD returned = 0;
    // The same structure serves as both the input and the output buffer.
    ASSERT_TRUE(DeviceIoControl(ata, IOCTL_ATA_PASS_THROUGH_DIRECT, &r, sizeof r, &r, sizeof r, &returned, nullptr));
    // The model string starts at word 27, that is byte 54.
    EXPECT_EQ(data[54], 'I');  // "SIMATA…", two characters a word, swapped
    EXPECT_EQ(data[55], 'S');
    CloseHandle(ata);
}

// A RAID controller whose identify reply reports a size of its own, and an
// enclosure processor behind it that takes firmware.
class DescribedController : public StorageDescription {
protected:
    // One CISS controller named ctrl0 at Scsi1:, given its settings whole, so each test states its
    // own devices and fields.
    static json controller(const json& ciss) {
        return {{"adapters", json::array({{{"name", "ctrl0"},
                                           {"pci", {{"vendor", "E0A1"}, {"device", "0C10"}}},
                                           {"service", "XQCISSS3"},
                                           {"objects", {"\\\\.\\Scsi1:"}},
                                           {"ciss", ciss}}})}};
    }
    // Base CISS settings: firmware, a driver with a four-number revision, and the physical
    // devices. A three-number revision is refused further down.
    static json ciss(const json& physical) {
        return {{"firmware", "1.00"},
                {"driver", {{"name", "d"}, {"description", "d"}, {"revision", {1, 2, 3, 4}}}},
                {"physical", physical}};
    }
    // An enclosure processor with device number 7. With takesFirmware it names image.bin at
    // revision 0200; otherwise it has no images and keeps its identity's revision 0100.
    static json enclosure(bool takesFirmware) {
        json e = {{"name", "sep"}, {"number", 7}, {"kind", "enclosure"},
                  {"identity", {{"vendor", "SIMVEND"}, {"product", "SIMSEP"}, {"revision", "0100"}, {"serial", "E1"}}}};
        if (takesFirmware) {
            e["firmwareImages"] = json::array({{{"file", "image.bin"}, {"revision", "0200"}}});
        }
        return e;
    }
};

// Without identifySize the reply reports 1024 and is 1024 bytes long. A described 1536 is reported
// in the little-endian word at byte 196 and sets the length. 0xFFFFFFFF is reported as is, yet
// that reply fills only the 65,535 bytes asked.
TEST_F(DescribedController, TheIdentifyReplyReportsTheDescribedSize) {
    const struct {
        std::optional<uint32_t> described;
        uint32_t reported;
        size_t length;
    } cases[] = {{std::nullopt, 1024, 1024}, {1536, 1536, 1536}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF}};
    for (const auto& c : cases) {
        json settings = ciss(json::array());
        if (c.described) {
            settings["identifySize"] = *c.described;
        }
        std::string error;
        ASSERT_TRUE(load(machine(controller(settings)), &error)) << error;
        HANDLE h = open("\\\\.\\Scsi1:");
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // Bytes 7-8 ask for 0xFFFF bytes, so any shorter reply is an underrun with command status
        // 2.
        const auto identify = storagetest::cissPassThrough(h, {}, {0x26, 0, 0, 0, 0, 0, 0x11, 0xFF, 0xFF, 0},
                                                           storagetest::kRead, 0xFFFF);
        ASSERT_TRUE(identify.ok);
        EXPECT_EQ(storagetest::le32(identify.data, 196), c.reported);
        EXPECT_EQ(identify.commandStatus, c.length == 0xFFFF ? 0 : 2);  // an underrun below 65,535 bytes
        CloseHandle(h);
        // Each case loads its own machine, so the one before is reset ahead of the next load and
        // open.
        plat::test::resetMachine();
    }
}

// With images the enclosure processor takes a download and reports the
// image's revision; without, WRITE BUFFER is not one of its commands.
TEST_F(DescribedController, AnEnclosureProcessorWithImagesTakesFirmware) {
    const std::vector<uint8_t> image(4096, 'F');
    // WRITE BUFFER in mode 5 with a 4096-byte (0x001000) parameter list, the size of image.
    const std::vector<uint8_t> writeBuffer = {0x3B, 0x05, 0, 0, 0, 0, 0, 0x10, 0x00, 0};
    for (bool takesFirmware : {true, false}) {
        SCOPED_TRACE(takesFirmware);
        const json storage = controller(ciss(json::array({enclosure(takesFirmware)})));
        std::string error;
        ASSERT_TRUE(load(machine(storage), &error)) << error;
        HANDLE h = open("\\\\.\\Scsi1:");
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // Byte 6 of the address carries the enclosure's number 7; byte 7 is 1, as in the SATA
        // drive's address in the example test.
        const storagetest::Address sepAddress = {0, 0, 0, 0, 0, 0, 7, 1};  // device number 7
        const auto download = storagetest::cissPassThrough(h, sepAddress, writeBuffer, storagetest::kWrite, 4096, image);
        // Status 2 is CHECK CONDITION: without images the enclosure does not take WRITE BUFFER.
        EXPECT_EQ(download.scsiStatus, takesFirmware ? 0 : 2);
        const auto inquiry =
            storagetest::cissPassThrough(h, sepAddress, {0x12, 0, 0, 0, 36, 0}, storagetest::kRead, 36);
        // The revision at INQUIRY bytes 32-35 becomes the image's 0200 after a download, and
        // otherwise stays 0100.
        EXPECT_EQ(std::string(inquiry.data.begin() + 32, inquiry.data.end()), takesFirmware ? "0200" : "0100");
        CloseHandle(h);
        plat::test::resetMachine();
    }
}

// A described box answers SENSE BUS PARAMETERS for its own selector with the
// drives placed in it; another selector finds no box. A drive's placement
// and paths are its identify reply's.
TEST_F(DescribedController, BoxesAndPlacementsAnswerTheirOwnSelectors) {
    // bay3 is placed at connector 2E, box 4, bay 9, with box index 2. It has two paths; path 1,
    // through connector 3E and box 5, is both active and failed.
    json disk = {{"name", "bay3"}, {"number", 3}, {"kind", "scsiDisk"},
                 {"identity", {{"vendor", "V"}, {"product", "P"}, {"revision", "R"}, {"serial", "S"}}},
                 {"placement", {{"connector", "2E"}, {"box", 4}, {"bay", 9}, {"boxIndex", 2}, {"activePath", 1},
                                {"paths", json::array({{{"number", 0}, {"connector", "2E"}, {"box", 4}},
                                                       {{"number", 1}, {"connector", "3E"}, {"box", 5},
                                                        {"longName", "Port 3E"}, {"failed", true}}})}}}};
    // bay4 has no placement, so the box must not list it.
    json other = {{"name", "bay4"}, {"number", 4}, {"kind", "scsiDisk"},
                  {"identity", {{"vendor", "V"}, {"product", "P"}, {"revision", "R"}, {"serial", "T"}}}};
    json settings = ciss(json::array({disk, other}));
    // The box is selected by index 2 and second index 1, and its number is 4. Its fields land at
    // fixed offsets of the SENSE BUS PARAMETERS reply.
    settings["boxes"] = json::array({{{"index", 2}, {"secondIndex", 1}, {"product", "BOX"}, {"number", 4},
                                      {"bays", 12}, {"serial", "SER"}, {"connector", "2E"},
                                      {"specials", json::array({{{"type", 5}, {"number", 9}}})},
                                      {"listed", json::array({7, 8})},
                                      {"paths", json::array({{{"number", 2}, {"connector", "2E"}, {"box", 4}}})},
                                      {"activePath", 2},
                                      {"backplanePic", {{"application", 3}, {"inBootLoader", true}}}}});
    std::string error;
    ASSERT_TRUE(load(machine(controller(settings)), &error)) << error;
    HANDLE h = open("\\\\.\\Scsi1:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Bytes 7-8 ask for 0x0400, that is 1024 bytes; byte 160 counts the described boxes.
    const auto identify = storagetest::cissPassThrough(h, {}, {0x26, 0, 0, 0, 0, 0, 0x11, 0x04, 0x00, 0},
                                                       storagetest::kRead, 1024);
    EXPECT_EQ(identify.data[160], 1);  // one box
    // CDB bytes 4 and 5 carry the second index and the box index; bytes 7-8 ask for 0x0600, that
    // is 1536 bytes.
    const auto bus = [&](uint8_t second, uint8_t index) {
        return storagetest::cissPassThrough(h, {}, {0x26, 0, 0, 0, second, index, 0x65, 0x06, 0x00, 0},
                                            storagetest::kRead, 1536);
    };
    const auto box = bus(1, 2);
    ASSERT_TRUE(box.ok);
    // The product sits at bytes 16-18, 12 bays at 266, the serial at 268-270, the listed numbers 7
    // and 8 at 373 and 375, and the backplane application 3 at 1190.
    EXPECT_EQ(std::string(box.data.begin() + 16, box.data.begin() + 19), "BOX");
    EXPECT_EQ(box.data[36], 1);
    EXPECT_EQ(box.data[105], 4);
    // One bit per drive number: 0x08 is bit 3, for bay3, while the unplaced bay4 leaves bit 4
    // clear.
    EXPECT_EQ(box.data[232], 0x08);  // drive 3 only
    EXPECT_EQ(box.data[266], 12);
    EXPECT_EQ(box.data[267], 2);
    EXPECT_EQ(std::string(box.data.begin() + 268, box.data.begin() + 271), "SER");
    EXPECT_EQ(box.data[324], 1);
    EXPECT_EQ(box.data[325], 5);
    EXPECT_EQ(box.data[341], 9);
    EXPECT_EQ(box.data[373], 7);
    EXPECT_EQ(box.data[375], 8);
    EXPECT_EQ(box.data[423], 0x04);
    EXPECT_EQ(box.data[425], 2);
    EXPECT_EQ(box.data[430], '2');
    EXPECT_EQ(box.data[444], 4);
    EXPECT_EQ(box.data[1190], 3);
    EXPECT_EQ(box.data[1193], 1);
    const auto none = bus(0, 2);  // the same box index under another second index
    ASSERT_TRUE(none.ok);
    // The OR of the bytes is zero only if each of them is zero.
    EXPECT_EQ(none.data[36] | none.data[266] | none.data[267] | none.data[232], 0);

    // CDB byte 2 selects drive number 3; bytes 7-8 ask for 0x0A00, that is 2560 bytes.
    const auto drive = storagetest::cissPassThrough(h, {}, {0x26, 0, 3, 0, 0, 0, 0x15, 0x0A, 0x00, 0},
                                                    storagetest::kRead, 2560);
    ASSERT_TRUE(drive.ok);
    // The placement's connector, box and bay sit at bytes 112-115, and its box index at 1220.
    EXPECT_EQ(std::string(drive.data.begin() + 112, drive.data.begin() + 114), "2E");
    EXPECT_EQ(drive.data[114], 4);
    EXPECT_EQ(drive.data[115], 9);
    EXPECT_EQ(drive.data[1220], 2);
    EXPECT_EQ(drive.data[1736], 0x03);  // paths 0 and 1
    EXPECT_EQ(drive.data[1737], 0x02);  // path 1 failed
    EXPECT_EQ(drive.data[1738], 1);
    // The second path's connector 3E is at 1741 and its box 5 at 1756. Its long name "Port 3E"
    // sits at 1959, padded with spaces to 8 characters.
    EXPECT_EQ(std::string(drive.data.begin() + 1741, drive.data.begin() + 1743), "3E");
    EXPECT_EQ(drive.data[1756], 5);
    EXPECT_EQ(std::string(drive.data.begin() + 1959, drive.data.begin() + 1967), "Port 3E ");
    CloseHandle(h);
}

// IDENTIFY CONTROLLER counts the boxes described, none without any; a
// device not placed in a box sits in box 1 when there is one of that index,
// else outside every box (255). The drive's report may give its block
// length in place of the disk's own.
TEST_F(DescribedController, ADeviceOutsideEveryBoxSaysSo) {
    // bay0's own block length is 4096. The drive report gives it unless report.blockLength
    // replaces it.
    json disk = {{"name", "bay0"}, {"number", 0}, {"kind", "scsiDisk"}, {"blockLength", 4096},
                 {"identity", {{"vendor", "V"}, {"product", "P"}, {"revision", "R"}, {"serial", "S"}}}};
    // Without boxes, the box count is 0 and the drive's box index 255. A box of index 1 takes the
    // unplaced drive; a box of index 2 alone leaves it at 255. report.blockLength 0 makes the
    // report say 0.
    const struct {
        const char* what;
        json boxes;
        json report;
        uint8_t boxCount;
        uint8_t boxIndex;
        uint16_t blockLength;
    } cases[] = {
        {"no box", nullptr, nullptr, 0, 255, 4096},
        {"box 1", json::array({{{"index", 1}}}), nullptr, 1, 1, 4096},
        {"box 2 only", json::array({{{"index", 2}}}), nullptr, 1, 255, 4096},
        {"a disk the controller does not know", nullptr, {{"blockLength", 0}}, 0, 255, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json placed = disk;
        // A null report or boxes value leaves that field out of the description altogether.
        if (!c.report.is_null()) {
            placed["report"] = c.report;
        }
        json settings = ciss(json::array({placed}));
        if (!c.boxes.is_null()) {
            settings["boxes"] = c.boxes;
        }
        std::string error;
        ASSERT_TRUE(load(machine(controller(settings)), &error)) << error;
        HANDLE h = open("\\\\.\\Scsi1:");
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const auto identify = storagetest::cissPassThrough(h, {}, {0x26, 0, 0, 0, 0, 0, 0x11, 0x04, 0x00, 0},
                                                           storagetest::kRead, 1024);
        EXPECT_EQ(identify.data[160], c.boxCount);
        const auto drive = storagetest::cissPassThrough(h, {}, {0x26, 0, 0, 0, 0, 0, 0x15, 0x0A, 0x00, 0},
                                                        storagetest::kRead, 2560);
        ASSERT_TRUE(drive.ok);
        EXPECT_EQ(drive.data[1220], c.boxIndex);
        // The block length is little-endian in bytes 2-3: 4096 is 0x1000, so byte 2 is 0 and byte
        // 3 is 0x10.
        EXPECT_EQ(drive.data[2] | drive.data[3] << 8, c.blockLength);
        CloseHandle(h);
        plat::test::resetMachine();
    }
}

// A tape drive's special inquiry: its INQUIRY data with the recovery-mode
// marker, and as a CD/DVD device while the mode is on; the device type and
// the maker's identity block as described. A disk the controller does not
// take for RAID is a direct-access device there.
TEST_F(DescribedController, TheSpecialInquiryTellsWhatEachDeviceAdds) {
    const json identity = {{"vendor", "XQ"}, {"product", "SIMTAPE LTO"}, {"revision", "T100"}, {"serial", "TAPE1"}};
    // tape0 has recovery mode disabled and a maker identity; tape1 has recovery mode enabled and
    // device type 0x81. tape2 has no special-inquiry fields, and disk3 is a disk marked
    // notForRaid.
    json disabled = {{"name", "tape0"}, {"number", 0}, {"kind", "tape"}, {"identity", identity},
                     {"specialInquiry", {{"recoveryMode", "disabled"},
                                         {"makerIdentity", {{"vendor", "MAKER"}, {"product", "LTO DRIVE"},
                                                            {"revision", "M1"}}}}}};
    json enabled = {{"name", "tape1"}, {"number", 1}, {"kind", "tape"}, {"identity", identity},
                    {"specialInquiry", {{"recoveryMode", "enabled"}, {"deviceType", 0x81}}}};
    json plain = {{"name", "tape2"}, {"number", 2}, {"kind", "tape"}, {"identity", identity}};
    json disk = {{"name", "disk3"}, {"number", 3}, {"kind", "scsiDisk"}, {"notForRaid", true},
                 {"identity", {{"vendor", "V"}, {"product", "P"}, {"revision", "R"}, {"serial", "S"}}}};
    std::string error;
    ASSERT_TRUE(load(machine(controller(ciss(json::array({disabled, enabled, plain, disk})))), &error)) << error;
    HANDLE h = open("\\\\.\\Scsi1:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const auto text = [](const std::vector<uint8_t>& data, size_t at, size_t width) {
        return std::string(data.begin() + static_cast<std::ptrdiff_t>(at),
                           data.begin() + static_cast<std::ptrdiff_t>(at + width));
    };
    // Reply byte 14 is INQUIRY byte 0 and byte 18 is its additional length, so INQUIRY data starts
    // at 14. A length of 31 gives the standard 36 bytes; 42 gives 47, enough to reach the marker
    // at 58-60, INQUIRY bytes 44-46. The maker block is a vendor of 8 characters, a product of 16
    // and a revision of 4.
    const struct {
        uint8_t number;
        uint8_t peripheralType;  // byte 14
        uint8_t additionalLength;  // byte 18
        std::string marker;      // bytes 58-60
        uint8_t deviceType;      // byte 280
        std::string maker;       // bytes 554-581
    } cases[] = {
        {0, 0x01, 42, "DR-", 0x01, "MAKER   LTO DRIVE       M1  "},
        {1, 0x05, 42, "DR-", 0x81, std::string(28, '\0')},
        {2, 0x01, 31, std::string(3, '\0'), 0x01, std::string(28, '\0')},
        {3, 0x00, 31, std::string(3, '\0'), 0x00, std::string(28, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.number));
        // CDB byte 2 selects the device and byte 6 holds 0x92. Bytes 7-8 ask for 0x0322, that is
        // 802 bytes.
        const auto reply = storagetest::cissPassThrough(h, {}, {0x26, 0, c.number, 0, 0, 0, 0x92, 0x03, 0x22, 0},
                                                        storagetest::kRead, 802);
        ASSERT_EQ(reply.commandStatus, 0);
        EXPECT_EQ(reply.data[14], c.peripheralType);
        EXPECT_EQ(reply.data[18], c.additionalLength);
        EXPECT_EQ(text(reply.data, 58, 3), c.marker);
        EXPECT_EQ(reply.data[280], c.deviceType);
        EXPECT_EQ(text(reply.data, 554, 28), c.maker);
    }
    // Reply bytes 22-29 are INQUIRY bytes 8-15, the vendor. tape0 keeps its identity's vendor XQ,
    // padded to 8, even though it has a maker identity.
    EXPECT_EQ(text(storagetest::cissPassThrough(h, {}, {0x26, 0, 0, 0, 0, 0, 0x92, 0x03, 0x22, 0}, storagetest::kRead,
                                                802)
                       .data,
                   22, 8),
              "XQ      ");
    CloseHandle(h);
}

// Each case edits a copy of the base CISS settings for an adapter that names no objects, and the
// error must contain the case's message.
TEST_F(StorageDescription, RefusesARaidControllerFieldItCannotUseByItsPath) {
    const json drive = {{"name", "bay0"}, {"number", 0}, {"kind", "scsiDisk"},
                        {"identity", {{"vendor", "V"}, {"product", "P"}, {"revision", "R"}, {"serial", "S"}}}};
    const json ciss = {{"firmware", "1.00"},
                       {"driver", {{"name", "d"}, {"description", "d"}, {"revision", {1, 2, 3, 4}}}},
                       {"physical", json::array({drive})}};
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        const char* message;
    };
    // The cases show these limits. Drive number 16128 is out of range. A unit has six bits of
    // address byte 3, so it runs from 0 to 63. 4294967296 is 2^32, one past any 32-bit value. The
    // reply holds at most 32 sensor records, so of 33 the one at index 32 is refused.
    const Case cases[] = {
        {"one drive number twice", [&](json& c) { c["physical"].push_back(drive); },
         "/storage/adapters/0/ciss/physical/1/number: another drive has number 0"},
        {"a drive number past the address space", [](json& c) { c["physical"][0]["number"] = 16128; },
         "/storage/adapters/0/ciss/physical/0/number: 16128 is out of range"},
        {"a device kind it does not know", [](json& c) { c["physical"][0]["kind"] = "floppy"; },
         "/storage/adapters/0/ciss/physical/0/kind: \"floppy\" is not a device kind"},
        {"another device without its device type", [](json& c) { c["physical"][0]["kind"] = "other"; },
         "/storage/adapters/0/ciss/physical/0/deviceType: is missing"},
        {"a disk's field on an enclosure processor",
         [](json& c) {
             // An enclosure does not take a disk's blocks field.
             c["physical"][0]["kind"] = "enclosure";
             c["physical"][0]["blocks"] = 8;
         },
         "/storage/adapters/0/ciss/physical/0/blocks: unknown key"},
        {"a unit past the six bits of address byte 3", [](json& c) { c["physical"][0]["unit"] = 64; },
         "/storage/adapters/0/ciss/physical/0/unit: 64 is out of range"},
        {"a claimed list length past 32 bits", [](json& c) { c["claimedListLength"] = 4294967296; },
         "/storage/adapters/0/ciss/claimedListLength: 4294967296 is out of range"},
        {"an identify size past 32 bits", [](json& c) { c["identifySize"] = 4294967296; },
         "/storage/adapters/0/ciss/identifySize: 4294967296 is out of range"},
        {"an enclosure processor's image file missing",
         [](json& c) {
             // A missing image file is refused at the path of its file field.
             c["physical"][0]["kind"] = "enclosure";
             c["physical"][0]["firmwareImages"] = json::array({{{"file", "none.bin"}, {"revision", "0200"}}});
         },
         "/storage/adapters/0/ciss/physical/0/firmwareImages/0/file: "},
        {"a restart of an enclosure processor that takes no firmware",
         [](json& c) {
             // A restart is refused on an enclosure that has no firmwareImages.
             c["physical"][0]["kind"] = "enclosure";
             c["physical"][0]["restart"] = json::object();
         },
         "/storage/adapters/0/ciss/physical/0/restart: only an enclosure with firmwareImages restarts"},
        {"a restart under another device's number",
         [&](json& c) {
             // bay0 takes images and restarts under number 1, which bay1 holds. The clash is
             // reported at the physical list as a whole, not at one entry.
             c["physical"][0]["kind"] = "enclosure";
             c["physical"][0]["firmwareImages"] = json::array({{{"file", "image.bin"}, {"revision", "0200"}}});
             c["physical"][0]["restart"] = {{"number", 1}};
             json other = drive;
             other["name"] = "bay1";
             other["number"] = 1;
             c["physical"].push_back(other);
         },
         "/storage/adapters/0/ciss/physical: bay0 restarts under the number 1, which another device has"},
        {"firmware images on an expander",
         [](json& c) {
             // Even an empty firmwareImages list is refused on an expander.
             c["physical"][0]["kind"] = "expander";
             c["physical"][0]["firmwareImages"] = json::array();
         },
         "/storage/adapters/0/ciss/physical/0/firmwareImages: unknown key"},
        {"a SATA drive without its ATA identity", [](json& c) { c["physical"][0]["kind"] = "sataDisk"; },
         "/storage/adapters/0/ciss/physical/0/ata: is missing"},
        {"a logical identifier too short",
         [&](json& c) {
             // A logical drive copied from the disk without its kind; its identifier has 8
             // hexadecimal digits where 32 are needed.
             json logical = drive;
             logical.erase("kind");
             logical["identifier"] = "600508B1";
             c["logical"] = json::array({logical});
         },
         "/storage/adapters/0/ciss/logical/0/identifier: \"600508B1\" is not 32 hexadecimal digits"},
        {"a driver revision of three numbers", [](json& c) { c["driver"]["revision"] = {1, 2, 3}; },
         "/storage/adapters/0/ciss/driver/revision: needs 4 numbers"},
        {"a recovery mode it does not know",
         [](json& c) { c["physical"][0]["specialInquiry"] = {{"recoveryMode", "on"}}; },
         "/storage/adapters/0/ciss/physical/0/specialInquiry/recoveryMode: \"on\" is not a recovery mode"},
        {"a maker's vendor past 8 characters",
         [](json& c) { c["physical"][0]["specialInquiry"] = {{"makerIdentity", {{"vendor", "NINECHARS"}}}}; },
         "/storage/adapters/0/ciss/physical/0/specialInquiry/makerIdentity/vendor: "},
        {"a box index on a logical drive of the controller's own",
         [&](json& c) {
             // The identifier has all 32 digits, so boxIndex alone is refused.
             json logical = drive;
             logical.erase("kind");
             logical["identifier"] = "600508B1001C4D2A0102030405060708";
             logical["boxIndex"] = 2;
             c["logical"] = json::array({logical});
         },
         "/storage/adapters/0/ciss/logical/0/boxIndex: unknown key"},
        {"a vendor-specific identifier of an odd number of digits",
         [](json& c) {
             // Seven hexadecimal digits cannot make whole bytes.
             c["physical"][0]["kind"] = "externalController";
             c["physical"][0]["identifiers"] = json::array({{{"type", "vendorSpecific"}, {"value", "0A00005"}}});
         },
         "/storage/adapters/0/ciss/physical/0/identifiers/0/value: a vendor-specific identifier has 1 to 252 bytes"},
        {"33 sensor records",
         [](json& c) { c["sensors"] = json(std::vector<json>(33, json::object({{"location", 1}}))); },
         "/storage/adapters/0/ciss/sensors/32: the reply carries at most 32 sensor records"},
    };
    // Each case starts from the unchanged base settings, and c.what labels any failure.
    for (const Case& c : cases) {
        json controller = ciss;
        c.change(controller);
        const json storage = {{"adapters", json::array({{{"name", "ctrl0"},
                                                         {"pci", {{"vendor", "9005"}, {"device", "028F"}}},
                                                         {"service", "XQCISSS3"},
                                                         {"ciss", controller}}})}};
        std::string error;
        EXPECT_FALSE(load(machine(storage), &error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

} // namespace
