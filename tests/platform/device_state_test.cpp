// A machine whose description names a device-state file keeps what its
// devices' commands left from one load to the next: the firmware a disk
// runs, an image waiting for its activation, the scripts and status words a
// controller keeps for its drives, its background activity pauses and its
// boot-strap area. A file it cannot use is refused with the description.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "deferred_update_script.h"
#include "described_machine.h"
#include "platform/file.h"
#include "sim/adapter_drivers.h"
#include "sim/ciss_controller.h"
#include "sim/topology.h"
#include "storage_ciss_request.h"
#include "storage_fixture.h"

namespace {

using describedtest::json;
using storagetest::cissPassThrough;
using storagetest::kRead;
using storagetest::kWrite;

const storagetest::Address kController{};
const storagetest::Address kBay0 = sim::CissController::physicalAddress(0);

std::vector<uint8_t> writeBuffer(uint8_t mode, size_t length) {
    return storagetest::bufferCdb(0x3B, mode, 0, static_cast<uint32_t>(length));
}

class KeptDeviceState : public describedtest::DescribedMachine {
protected:
    void SetUp() override {
        DescribedMachine::SetUp();
        std::ofstream(folder / "b200.fw", std::ios::binary).write(reinterpret_cast<const char*>(b200.data()),
                                                                    static_cast<std::streamsize>(b200.size()));
        std::ofstream(folder / "b300.fw", std::ios::binary).write(reinterpret_cast<const char*>(b300.data()),
                                                                    static_cast<std::streamsize>(b300.size()));
    }
    void TearDown() override {
        close();
        DescribedMachine::TearDown();
    }

    // A disk on a plain adapter and a RAID controller with one drive, each
    // taking both images.
    json description(bool keepState = true) const {
        const json images = json::array({{{"file", "b200.fw"}, {"revision", "B200"}},
                                          {{"file", "b300.fw"}, {"revision", "B300"}}});
        const json identity = {{"vendor", "SIMVEND"}, {"product", "SIMDISK"}, {"revision", "A100"}, {"serial", "S1"}};
        const json disk = {{"name", "disk0"},
                           {"address", {{"path", 0}, {"target", 1}, {"lun", 0}}},
                           {"kind", "scsiDisk"},
                           {"identity", identity},
                           {"firmwareImages", images},
                           {"objects", {"\\\\.\\PhysicalDrive0"}}};
        const json bay = {{"name", "bay0"}, {"number", 0},          {"kind", "scsiDisk"},
                          {"identity", identity}, {"firmwareImages", images}};
        const json ciss = {{"firmware", "1.00"},
                           {"driver", {{"name", "d"}, {"description", "d"}, {"revision", {1, 2, 3, 4}}}},
                           {"physical", json::array({bay})}};
        json storage = {{"adapters", json::array({{{"name", "sas0"},
                                                   {"pci", {{"vendor", "1000"}, {"device", "0097"}}},
                                                   {"service", "plainsas"},
                                                   {"objects", {"\\\\.\\Scsi0:"}},
                                                   {"targets", json::array({disk})}},
                                                  {{"name", "ctrl0"},
                                                   {"pci", {{"vendor", "E0A1"}, {"device", "0C10"}}},
                                                   {"service", "XQCISSS3"},
                                                   {"objects", {"\\\\.\\Scsi1:"}},
                                                   {"ciss", ciss}}})}};
        if (keepState) {
            storage["deviceState"] = "state.json";
        }
        return machine({{"storage", storage}});
    }

    // Loads the description (the machine before it goes away and saves its
    // devices' state) and opens the disk and the controller.
    void start(bool keepState = true) {
        close();
        use(description(keepState));
        disk = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
        controller = CreateFileA("\\\\.\\Scsi1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(disk, INVALID_HANDLE_VALUE);
        ASSERT_NE(controller, INVALID_HANDLE_VALUE);
    }
    void close() {
        for (HANDLE* h : {&disk, &controller}) {
            if (*h != INVALID_HANDLE_VALUE) {
                CloseHandle(*h);
                *h = INVALID_HANDLE_VALUE;
            }
        }
    }

    // The revision INQUIRY reports (bytes 32 to 35).
    std::string diskRevision() {
        const auto r = storagetest::send(disk, {0x12, 0, 0, 0, 36, 0}, 36);
        return r.data.size() >= 36 ? std::string(r.data.begin() + 32, r.data.begin() + 36) : "";
    }
    std::string bayRevision() {
        const auto r = cissPassThrough(controller, kBay0, {0x12, 0, 0, 0, 36, 0}, kRead, 36);
        return std::string(r.data.begin() + 32, r.data.begin() + 36);
    }
    // A management write to the controller.
    uint8_t management(std::vector<uint8_t> cdb, const std::vector<uint8_t>& data = {}) {
        return cissPassThrough(controller, kController, std::move(cdb), kWrite, data.size(), data).scsiStatus;
    }
    static std::shared_ptr<sim::CissController> liveController() {
        for (const auto& adapter : sim::storage()->adapters()) {
            if (auto found = sim::driverOf<sim::CissController>(*adapter)) {
                return found;
            }
        }
        return nullptr;
    }
    // Writes a deferred drive-0 script in 32768-byte chunks.
    void keepScript(const std::vector<uint8_t>& script) {
        std::vector<uint8_t> bytes = script;
        const auto count = static_cast<uint8_t>((bytes.size() + 32767) / 32768);
        bytes.resize(count * size_t{32768}, 0);
        for (uint8_t n = 1; n <= count; ++n) {
            const std::vector<uint8_t> chunk(bytes.begin() + (n - 1) * 32768, bytes.begin() + n * 32768);
            ASSERT_EQ(management({0x27, 0, 0, count, n, 0, 0x36, 0x80, 0x00, 0}, chunk), 0u) << "chunk " << +n;
        }
    }

    const std::vector<uint8_t> b200 = scripttest::pattern(40000, 1);
    const std::vector<uint8_t> b300 = scripttest::pattern(2048, 2);
    HANDLE disk = INVALID_HANDLE_VALUE;
    HANDLE controller = INVALID_HANDLE_VALUE;
};

TEST_F(KeptDeviceState, FlashedAndPendingImagesAndPausesLastIntoTheNextLoad) {
    start();  // a first start: no file yet
    EXPECT_EQ(diskRevision(), "A100");
    EXPECT_EQ(storagetest::send(disk, writeBuffer(0x05, b200.size()), 0, b200).record.ScsiStatus, 0);
    EXPECT_EQ(cissPassThrough(controller, kBay0, writeBuffer(0x0E, b300.size()), kWrite, b300.size(), b300).scsiStatus,
              0);
    // Two pauses, one of them of the hot-plug events too.
    EXPECT_EQ(management({0x27, 0, 0, 0, 0, 1, 0x98, 0, 0, 0}), 0u);
    EXPECT_EQ(management({0x27, 0, 0, 0, 0, 0, 0x98, 0, 0, 0}), 0u);

    start();
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "state.json"));
    EXPECT_FALSE(std::filesystem::exists(folder / "state.json.new"));
    EXPECT_EQ(diskRevision(), "B200");
    EXPECT_EQ(bayRevision(), "A100");  // its image still waits for the activation
    const auto ciss = liveController();
    ASSERT_NE(ciss, nullptr);
    EXPECT_EQ(ciss->backgroundActivity().pauseDepth, 2u);
    EXPECT_TRUE(ciss->backgroundActivity().hotPlugPaused);
    EXPECT_EQ(cissPassThrough(controller, kBay0, {0x3B, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0}, kWrite, 0).scsiStatus, 0);
    EXPECT_EQ(bayRevision(), "B300");
    EXPECT_EQ(management({0x27, 0, 0, 0, 0, 0, 0x99, 0, 0, 0}), 0u);

    // What the second load changed lasts into a third.
    start();
    EXPECT_EQ(bayRevision(), "B300");
    EXPECT_EQ(liveController()->backgroundActivity().pauseDepth, 1u);
}

TEST_F(KeptDeviceState, AKeptScriptAndItsStatusWordWaitForTheReboot) {
    plat::test::VirtualClockScope clock;
    start();
    keepScript(scripttest::flashScript(b200, false).bytes());
    ASSERT_EQ(management({0x27, 0, 0, 0, 0, 0, 0x37, 0x00, 0x04, 0}, {2, 0, 0, 0}), 0u);  // pending

    start();
    EXPECT_EQ(bayRevision(), "A100");
    plat::test::reboot();
    EXPECT_EQ(bayRevision(), "B200");
}

TEST_F(KeptDeviceState, TheControllersBootStrapAreaLastsIntoTheNextLoad) {
    start();
    // Management opcode 0x42 to device 0x01D4: two bytes written at 2045.
    ASSERT_EQ(management({0x27, 0, 0xFD, 0x07, 2, 0, 0x42, 0, 0xD4, 0x01}, {0x02, 0xFE}), 0u);

    start();
    const auto area = cissPassThrough(controller, kController, {0x26, 0, 0, 0, 0, 0, 0x42, 0, 0xD4, 0x01}, kRead, 2048);
    std::vector<uint8_t> expected(2048, 0);
    expected[2045] = 0x02;
    expected[2046] = 0xFE;
    EXPECT_EQ(area.data, expected);
}

TEST_F(KeptDeviceState, AMachineWithoutTheFileKeepsNothing) {
    start(false);
    EXPECT_EQ(storagetest::send(disk, writeBuffer(0x05, b200.size()), 0, b200).record.ScsiStatus, 0);
    start(false);
    EXPECT_EQ(diskRevision(), "A100");
    EXPECT_FALSE(std::filesystem::exists(folder / "state.json"));
}

TEST_F(KeptDeviceState, RefusesAFileItCannotUseWithTheDescription) {
    struct Case {
        const char* what;
        std::string text;  // the file's text
        const char* message;
    };
    const Case cases[] = {
        {"not JSON", "{\"disk0\": ", "/storage/deviceState: "},
        {"a device the machine does not have", R"({"disk9": {"revision": "B200"}})",
         "/disk9: names no device of the machine"},
        {"a field of the wrong type", R"({"disk0": {"revision": 7}})", "/disk0/revision"},
        {"a field it does not know", R"({"disk0": {"firmware": "B200"}})", "/disk0/firmware: unknown key"},
        {"a script the controller would not keep",
         R"({"ctrl0": {"controller": {"scripts": [{"drive": 0, "bytes": "00112233"}]}}})",
         "/ctrl0/controller/scripts/0/bytes: is no script the controller keeps"},
        {"bytes that are not hexadecimal", R"({"disk0": {"download": {"saved": "0G"}}})", "/disk0/download/saved"},
        {"an adapter's pause given twice for one address",
         R"({"sas0": {"activityPauses": [{"address": "5000C500000000A1", "pauseDepth": 1},
                                          {"address": "5000c500000000a1"}]}})",
         "/sas0/activityPauses/1: gives that address a second time"},
        {"a SAS address of more than 16 digits", R"({"sas0": {"activityPauses": [{"address": "15000C500000000A1"}]}})",
         "/sas0/activityPauses/0/address"},
        {"part of a boot-strap area", R"({"ctrl0": {"controller": {"bootStrap": "02FE"}}})",
         "/ctrl0/controller/bootStrap: is not the controller's whole 2048-byte boot-strap area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(folder / "state.json") << c.text;
        expectRefused(description(), c.message);
        expectRefused(description(), (folder / "state.json").string());
    }
    std::filesystem::remove(folder / "state.json");
    std::filesystem::create_directory(folder / "state.json");
    expectRefused(description(), "state.json cannot be read");
}

} // namespace
