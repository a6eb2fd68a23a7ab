// An NVMe drive's namespace as its Windows driver shows it: SCSI pass-through
// to the namespace's disk object, translated into the drive's admin
// commands. Its identity pages come from the drive's IDENTIFY data and the
// namespace's EUI-64 (decoded by sg3_utils); WRITE BUFFER modes 0x0E and
// 0x0F download and commit firmware, which IDENTIFY through the miniport
// pass-through then reports; the drive takes the same commands through that
// pass-through too.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "deferred_update_script.h"
#include "described_machine.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "storage_fixture.h"
#include "storage_miniport_buffer.h"
#include "support/reply_decoder.h"

namespace {

using describedtest::json;
using scripttest::pattern;
using storagetest::send;

constexpr UCHAR kGood = 0x00;
constexpr UCHAR kCheckCondition = 0x02;
constexpr const char* kNode = "\\\\?\\pci#ven_e0a3&dev_0e10#4&2b3c4d5e&0&0020#{2accfe60-c130-11d2-b082-00a0c91efb8b}";
constexpr size_t kData = 152;

std::vector<uint8_t> writeBuffer(uint8_t mode, uint32_t offset, uint32_t length, uint8_t bufferId = 0) {
    return storagetest::bufferCdb(0x3B, mode, offset, length, bufferId);
}

// An admin command through the miniport pass-through: the 16 dwords, data
// to the drive in the data area, or room for data from it.
storagetest::MiniportRequest admin(std::array<uint32_t, 16> command, const std::vector<uint8_t>& dataOut,
                                   uint32_t dataInLength = 0) {
    const size_t size = kData + std::max<size_t>(dataOut.size(), dataInLength) + 1;
    storagetest::MiniportRequest r("NvmeMini", 0xE0002000, size, 1);
    for (size_t i = 0; i < 16; ++i) {
        r.put(52 + 4 * i, command[i], 4);
    }
    r.put(132, dataOut.empty() ? 2 : 1, 4);  // direction
    r.put(140, dataOut.size(), 4);
    r.put(148, r.bytes.size(), 4);
    r.putBytes(kData, dataOut);
    return r;
}

uint32_t statusField(const storagetest::MiniportRequest& r) { return static_cast<uint32_t>(r.get(128, 4) >> 17); }

class NvmeNamespace : public describedtest::DescribedMachine {
protected:
    void SetUp() override {
        DescribedMachine::SetUp();
        std::ofstream(folder / "nvme.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        use(machine({{"storage", storage()}}));
        disk = storagetest::openDevice("\\\\.\\PhysicalDrive4");
        node = storagetest::openDevice(kNode);
        ASSERT_NE(disk, INVALID_HANDLE_VALUE);
        ASSERT_NE(node, INVALID_HANDLE_VALUE);
        plat::test::requestLog().clear();
    }
    void TearDown() override {
        CloseHandle(disk);
        CloseHandle(node);
        DescribedMachine::TearDown();
    }

    static json storage() {
        return {{"adapters",
                 json::array({{{"name", "nvme0"},
                               {"pci", {{"vendor", "E0A3"}, {"device", "0E10"}}},
                               {"service", "STORNVME"},
                               {"objects", json::array({"\\\\.\\Scsi3:", kNode})},
                               {"nvme",
                                {{"vendor", "E0A3"},
                                 {"serial", "S4EWNX0N123456"},
                                 {"model", "SIMNVME 960 PRO WITH A LONG MODEL"},
                                 {"firmware", "2B2QEXM7"},
                                 {"firmwareImages", json::array({{{"file", "nvme.bin"}, {"firmware", "3C0QEXN1"}}})}}},
                               {"targets",
                                json::array({{{"name", "nvme0ns1"},
                                              {"address", {{"path", 0}, {"target", 0}, {"lun", 0}}},
                                              {"kind", "nvmeNamespace"},
                                              {"eui64", "002538A000000001"},
                                              {"blocks", 2097152},
                                              {"objects", json::array({"\\\\.\\PhysicalDrive4"})},
                                              {"busType", "nvme"}}})}}})}};
    }

    storagetest::Exchange inquiry(uint8_t page, bool vpd = true) {
        return send(disk, {0x12, static_cast<uint8_t>(vpd ? 1 : 0), page, 0x01, 0x00, 0}, 256);
    }
    std::string decoded(const char* program, std::vector<std::string> arguments, uint8_t page, bool vpd = true) {
        const auto r = inquiry(page, vpd);
        EXPECT_EQ(r.record.ScsiStatus, kGood) << "page " << int{page};
        return testsupport::decodeReply(program, std::move(arguments), r.data).out;
    }
    // The image in segments of 32768 bytes by mode 0x0E, as the component sends it.
    void download(const std::vector<uint8_t>& bytes) {
        for (size_t offset = 0; offset < bytes.size(); offset += 32768) {
            const size_t end = std::min(bytes.size(), offset + 32768);
            const auto r = send(disk, writeBuffer(0x0E, static_cast<uint32_t>(offset), static_cast<uint32_t>(end - offset)),
                                0, std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                                        bytes.begin() + static_cast<std::ptrdiff_t>(end)));
            ASSERT_TRUE(r.ok);
            ASSERT_EQ(r.record.ScsiStatus, kGood) << "segment at " << offset;
        }
    }
    std::string identifiedFirmware() {
        auto r = admin({0x06, 0, 0, 0, 0, 0, 0, 0, 0, 4096, 1}, {}, 4096);
        r.send(node);
        EXPECT_EQ(statusField(r), 0u);
        return std::string(r.bytes.begin() + kData + 64, r.bytes.begin() + kData + 72);
    }
    std::string inquiryRevision() {
        const auto r = inquiry(0, false);
        return std::string(r.data.begin() + 32, r.data.begin() + 36);
    }

    const std::vector<uint8_t> image = pattern(70000, 3);
    HANDLE disk = INVALID_HANDLE_VALUE;
    HANDLE node = INVALID_HANDLE_VALUE;
};

TEST_F(NvmeNamespace, IdentityPagesComeFromTheDriveAndTheNamespace) {
    const std::string standard = decoded("sg_inq", {"--inhex={}", "--raw"}, 0, false);
    EXPECT_NE(standard.find("Vendor identification: NVMe"), std::string::npos) << standard;
    EXPECT_NE(standard.find("Product identification: SIMNVME 960 PRO"), std::string::npos) << standard;
    EXPECT_NE(standard.find("Product revision level: EXM7"), std::string::npos) << standard;
    EXPECT_NE(standard.find("SPC-4"), std::string::npos) << standard;

    const std::string pages = decoded("sg_vpd", {"--inhex={}", "--raw"}, 0x00);
    EXPECT_NE(pages.find("  Supported VPD pages [sv]\n  Unit serial number [sn]\n  Device identification [di]\n"
                         "  Extended inquiry data [ei]\n"),
              std::string::npos)
        << pages;

    const std::string serial = decoded("sg_vpd", {"--inhex={}", "--raw", "--page=sn"}, 0x80);
    EXPECT_NE(serial.find("Unit serial number: 0025_38A0_0000_0001."), std::string::npos) << serial;

    const std::string ids = decoded("sg_vpd", {"--inhex={}", "--raw", "--page=di"}, 0x83);
    EXPECT_NE(ids.find("designator type: EUI-64 based,  code set: Binary\n      0x002538a000000001\n"
                       "    designator type: SCSI name string,  code set: UTF-8\n"
                       "      SCSI name string:\n      eui.002538A000000001\n"),
              std::string::npos)
        << ids;

    const std::string extended = decoded("sg_vpd", {"--inhex={}", "--raw", "--page=ei"}, 0x86);
    EXPECT_NE(extended.find("ACTIVATE_MICROCODE=1"), std::string::npos) << extended;
    EXPECT_NE(extended.find("SIMPSUP=1"), std::string::npos) << extended;

    // A page the translation does not make is refused.
    const auto absent = inquiry(0xD0);
    EXPECT_EQ(absent.record.ScsiStatus, kCheckCondition);
    EXPECT_EQ(absent.sense[12], 0x24);
}

TEST_F(NvmeNamespace, DownloadAndCommitRunTheNewFirmware) {
    download(image);
    EXPECT_EQ(identifiedFirmware(), "2B2QEXM7");  // downloaded, not yet committed
    const auto commit = send(disk, writeBuffer(0x0F, 0, 0), 0);
    ASSERT_TRUE(commit.ok);
    EXPECT_EQ(commit.record.ScsiStatus, kGood);
    EXPECT_EQ(identifiedFirmware(), "3C0QEXN1");
    EXPECT_EQ(inquiryRevision(), "EXN1");

    // The request log holds the SCSI commands under their names, by the
    // namespace's address: three segments and the activation.
    std::vector<std::string> commands;
    for (const auto& entry : plat::test::requestLog().entries()) {
        if (entry.target == "nvme0/0:0:0") {
            commands.push_back(entry.command + " " + std::to_string(entry.cdb.at(1)));
        }
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"WRITE BUFFER 14", "WRITE BUFFER 14", "WRITE BUFFER 14",
                                                  "WRITE BUFFER 15", "INQUIRY 0"}));
}

TEST_F(NvmeNamespace, RefusalsComeBackAsSense) {
    struct Case {
        const char* what;
        std::vector<uint8_t> cdb;
        std::vector<uint8_t> data;
        uint8_t asc;
        int fieldByte;  // the sense-key specific field pointer; -1 none
    } cases[] = {
        {"a length of no whole dwords", writeBuffer(0x0E, 0, 6), std::vector<uint8_t>(6, 1), 0x24, 6},
        {"an offset of no whole dwords", writeBuffer(0x0E, 2, 8), std::vector<uint8_t>(8, 1), 0x24, 3},
        {"a piece out of order", writeBuffer(0x0E, 4096, 8), std::vector<uint8_t>(8, 1), 0x24, 3},
        {"an activation with a length", writeBuffer(0x0F, 0, 8), std::vector<uint8_t>(8, 1), 0x24, 6},
        {"an activation of slot 5", writeBuffer(0x0F, 0, 0, 5), {}, 0x24, 2},
        {"a mode the translation lacks", writeBuffer(0x05, 0, 8), std::vector<uint8_t>(8, 1), 0x24, 1},
        {"READ BUFFER", storagetest::bufferCdb(0x3C, 0x02, 0, 16), {}, 0x20, -1},
    };
    for (const Case& c : cases) {
        const bool in = c.data.empty() && c.cdb[0] == 0x3C;
        const auto r = send(disk, c.cdb, in ? 16 : 0, c.data);
        ASSERT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.record.ScsiStatus, kCheckCondition) << c.what;
        ASSERT_GE(r.sense.size(), 18u) << c.what;
        EXPECT_EQ(r.sense[2] & 0x0F, 0x05) << c.what;  // ILLEGAL REQUEST
        EXPECT_EQ(r.sense[12], c.asc) << c.what;
        if (c.fieldByte >= 0) {
            EXPECT_EQ(r.sense[15] & 0x80, 0x80) << c.what;
            EXPECT_EQ(r.sense[16] << 8 | r.sense[17], c.fieldByte) << c.what;
        }
    }
    EXPECT_EQ(identifiedFirmware(), "2B2QEXM7");
}

TEST_F(NvmeNamespace, AnImageTheDriveDoesNotTakeIsRefusedAtTheCommit) {
    download(pattern(4096, 9));
    const auto commit = send(disk, writeBuffer(0x0F, 0, 0), 0);
    EXPECT_EQ(commit.record.ScsiStatus, kCheckCondition);
    EXPECT_EQ(commit.sense[12], 0x26);  // INVALID FIELD IN PARAMETER LIST
    EXPECT_EQ(identifiedFirmware(), "2B2QEXM7");
}

TEST_F(NvmeNamespace, AFaultOnTheNamespaceStopsTheCommitReachingTheDrive) {
    download(image);
    sim::Fault fault;
    fault.match.target = "nvme0ns1";
    fault.match.command = "WRITE BUFFER";
    fault.action.kind = sim::FaultAction::Kind::CheckCondition;
    fault.action.sense.key = 0x04;  // HARDWARE ERROR
    fault.action.sense.asc = 0x44;
    plat::test::faults().add(fault);
    const auto commit = send(disk, writeBuffer(0x0F, 0, 0), 0);
    EXPECT_EQ(commit.record.ScsiStatus, kCheckCondition);
    EXPECT_EQ(commit.sense[2] & 0x0F, 0x04);
    EXPECT_EQ(plat::test::requestLog().entries().back().fault, sim::describe(fault.action));
    EXPECT_EQ(identifiedFirmware(), "2B2QEXM7");
}

// The same commands straight through the miniport pass-through, with the
// drive's own completion statuses.
TEST_F(NvmeNamespace, TheDriveTakesFirmwareCommandsThroughItsMiniport) {
    const auto piece = [&](size_t offset, size_t length) {
        return std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(offset),
                                    image.begin() + static_cast<std::ptrdiff_t>(offset + length));
    };
    struct Step {
        const char* what;
        std::array<uint32_t, 16> command;
        std::vector<uint8_t> data;
        uint32_t status;
    } steps[] = {
        {"a first piece", {0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65536 / 4 - 1, 0}, piece(0, 65536), 0x000},
        {"a piece past a gap", {0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65540 / 4}, piece(65536, 4), 0x114},
        {"a piece shorter than its count", {0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 65536 / 4}, piece(65536, 4), 0x002},
        {"the last piece", {0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, (70000 - 65536) / 4 - 1, 65536 / 4},
         piece(65536, 70000 - 65536), 0x000},
        {"slot 2", {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2 | 3u << 3}, {}, 0x106},
        {"action 5", {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 | 5u << 3}, {}, 0x002},
        {"replace and activate", {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 | 3u << 3}, {}, 0x000},
        {"replace without a download", {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {}, 0x107},
    };
    for (const Step& s : steps) {
        auto r = admin(s.command, s.data);
        ASSERT_TRUE(r.send(node).ok) << s.what;
        EXPECT_EQ(r.returnCode(), 0u) << s.what;
        EXPECT_EQ(statusField(r), s.status) << s.what;
    }
    EXPECT_EQ(identifiedFirmware(), "3C0QEXN1");
    EXPECT_EQ(inquiryRevision(), "EXN1");
    const auto log = plat::test::requestLog().entries();
    EXPECT_EQ(log[0].command, "NVME FIRMWARE IMAGE DOWNLOAD");
    EXPECT_EQ(log[0].dataOut.length, 65536u);
    EXPECT_EQ(log[4].command, "NVME FIRMWARE COMMIT");
}

TEST_F(NvmeNamespace, ANamespaceNeedsItsDriveAndNoOtherIdentifiers) {
    json withoutDrive = storage();
    withoutDrive["adapters"][0].erase("nvme");
    expectRefused(machine({{"storage", withoutDrive}}),
                  "/storage/adapters/0/targets/0: an NVMe namespace needs its adapter's nvme drive");
    json withIdentifiers = storage();
    withIdentifiers["adapters"][0]["targets"][0]["identifiers"] =
        json::array({{{"type", "naa"}, {"value", "5002538A00000001"}}});
    expectRefused(machine({{"storage", withIdentifiers}}),
                  "/storage/adapters/0/targets/0: an NVMe namespace is identified by its EUI-64 alone");
    json withIdentity = storage();
    withIdentity["adapters"][0]["targets"][0]["identity"] = json::object();
    expectRefused(machine({{"storage", withIdentity}}), "/storage/adapters/0/targets/0/identity");
    json missingImage = storage();
    missingImage["adapters"][0]["nvme"]["firmwareImages"][0]["file"] = "none.bin";
    expectRefused(machine({{"storage", missingImage}}), "/storage/adapters/0/nvme/firmwareImages/0/file");
}

} // namespace
