// The simulated RAID controller behind "\\.\Scsi1:", reached with
// IOCTL_SCSI_MINIPORT under the signatures "BRLCISS" (the controller
// pass-through) and "BRLCSMI" (the driver's probes): its device reports,
// management commands, routing to the drives behind it by device address,
// the command statuses, SCSI to ATA translation on its SATA drive, and the
// faults injected under each device's own address.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/bus_rescan.h"
#include "platform/miniport.h"
#include "platform/storage_query.h"
#include "sim/adapter_drivers.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "sim/ciss_controller.h"
#include "sim/sat_disk.h"
#include "sim/spc_device.h"
#include "storage_ciss_request.h"
#include "storage_fixture.h"
#include "support/reply_decoder.h"

namespace {

namespace scsi = sim::scsi;
using storagetest::diskSettings;
using testsupport::decodeReply;

using storagetest::Address;
using storagetest::cissPassThrough;
using storagetest::exchange;
using storagetest::header;
using storagetest::le32;
using storagetest::putLe32;
using storagetest::Reply;
constexpr Address kController{};
constexpr Address kSasDrive{0, 0, 0, 0, 0, 0, 5, 1};    // device number 5
constexpr Address kSataDrive{0, 0, 0, 0, 0, 0, 5, 2};   // device number 261
constexpr Address kLogicalDrive{0, 0, 0, 0x40, 0, 0, 0, 0};

using storagetest::kNoData;
using storagetest::kRead;
using storagetest::kWrite;

// A management read: 0x26, the selector's top byte and index high naming a
// drive, the opcode, the length.
std::vector<uint8_t> managementRead(uint8_t opcode, uint16_t length, uint16_t drive = 0) {
    return {0x26, 0, static_cast<uint8_t>(drive), 0, 0, 0, opcode, static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(length), static_cast<uint8_t>(drive >> 8)};
}

std::vector<uint8_t> report(uint8_t opcode, uint8_t format, uint32_t allocation) {
    return {opcode, format, 0, 0, 0, 0, static_cast<uint8_t>(allocation >> 24), static_cast<uint8_t>(allocation >> 16),
            static_cast<uint8_t>(allocation >> 8), static_cast<uint8_t>(allocation), 0, 0};
}

std::string text(const std::vector<uint8_t>& b, size_t at, size_t width) {
    std::string t(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + width));
    return t.substr(0, t.find('\0'));
}

std::string decoded(const std::string& program, std::vector<std::string> arguments, const std::vector<uint8_t>& reply) {
    const auto d = decodeReply(program, std::move(arguments), reply);
    EXPECT_EQ(d.status, 0) << program << ": " << d.err;
    EXPECT_EQ(d.err, "") << program;
    return d.out;
}

sim::ata::Identity sataIdentity() {
    sim::ata::Identity id;
    id.model = "SIMSATA SSD 960GB";
    id.serial = "SATA0000000000000042";
    id.firmware = "SF01";
    id.sectors = 1875385008ull;
    id.worldWideName = 0x5002538E40A1B2C3ull;
    id.solidState = true;
    return id;
}

class CissController : public ::testing::Test {
protected:
    void SetUp() override {
        plat::test::resetMachine();
        auto storage = sim::storage();
        adapter = storage->addAdapter("ctrl0", {0x9005, 0x028F, 0x103C, 0x0600}, "xqcisss3");
        sim::CissControllerSettings s;
        s.firmware = "2.60";
        s.pendingFirmware = "2.65";
        s.slot = 3;
        s.serial = "PXXVK0ARH8F00A";
        s.bus = 0x5C;
        s.segment = 1;
        s.driverName = "xqcisss3.sys";
        s.driverDescription = "Simulated array controller driver";
        s.driverRevision = {106, 152, 0, 1024};
        s.status = status;
        s.failureCode = 0x01A3;
        controller = std::make_shared<sim::CissController>("ctrl0", s);
        sas = std::make_shared<sim::ScsiDisk>("bay5", diskSettings());
        sim::ScsiDiskSettings sataSettings;
        sataSettings.senseFormat = scsi::SenseFormat::Descriptor;
        sataSettings.images.push_back(sim::FirmwareImage::of(image, "SF02"));
        sata = std::make_shared<sim::SatDisk>("bay6", sataSettings, sataIdentity());
        controller->addPhysical(5, sim::CissDeviceType::SasDrive, sas);
        controller->addPhysical(261, sim::CissDeviceType::SataDrive, sata);
        auto volumeSettings = diskSettings();
        volumeSettings.identity = {"SIMRAID", "LOGICAL VOLUME", "2.60", "600508B1001C", 0x600508B1001C4D2Aull};
        volumeSettings.blocks = 1ull << 33;
        controller->addLogical(0, {0x60, 0x05, 0x08, 0xB1, 0x00, 0x1C, 0x4D, 0x2A, 1, 2, 3, 4, 5, 6, 7, 8},
                               std::make_shared<sim::ScsiDisk>("volume0", volumeSettings));
        sim::attachDriver(adapter, controller);
        storage->addObject("\\\\.\\Scsi1:", adapter);
        storage->addObject("\\\\?\\pci#ven_9005&dev_028f#4&1a2b3c4d&0&0028#{2accfe60-c130-11d2-b082-00a0c91efb8b}",
                           adapter);
        node = open("\\\\.\\Scsi1:");
        ASSERT_NE(node, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        CloseHandle(node);
        plat::test::resetMachine();
    }
    static HANDLE open(const char* name) {
        return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }
    static void addFault(const std::string& target, const std::string& command, sim::FaultAction action,
                         unsigned nth = 0) {
        sim::Fault f;
        f.match.target = target;
        f.match.command = command;
        f.match.nth = nth;
        f.action = action;
        plat::test::faults().add(f);
    }

    uint32_t status = 1;
    std::vector<uint8_t> image = std::vector<uint8_t>(1024, 0x5A);
    std::shared_ptr<sim::Adapter> adapter;
    std::shared_ptr<sim::CissController> controller;
    std::shared_ptr<sim::ScsiDisk> sas;
    std::shared_ptr<sim::SatDisk> sata;
    HANDLE node = INVALID_HANDLE_VALUE;
};

TEST_F(CissController, ReportsItsPhysicalAndLogicalDevicesIn24ByteEntries) {
    // The first request learns the list length from the 8-byte header.
    const auto head = cissPassThrough(node, kController, report(0xC3, 2, 8), kRead, 8);
    ASSERT_TRUE(head.ok) << head.error;
    EXPECT_EQ(head.returnCode, 0u);
    EXPECT_EQ(head.commandStatus, 0);
    EXPECT_EQ(head.data, (std::vector<uint8_t>{0, 0, 0, 48, 2, 0, 0, 0}));

    const auto all = cissPassThrough(node, kController, report(0xC3, 2, 56), kRead, 56);
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(all.commandStatus, 0);
    EXPECT_EQ(std::vector<uint8_t>(all.data.begin() + 8, all.data.begin() + 16),
              std::vector<uint8_t>(kSasDrive.begin(), kSasDrive.end()));
    EXPECT_EQ(all.data[8 + 16], 1);  // SAS drive
    EXPECT_EQ(std::vector<uint8_t>(all.data.begin() + 32, all.data.begin() + 40),
              std::vector<uint8_t>(kSataDrive.begin(), kSataDrive.end()));
    EXPECT_EQ(all.data[32 + 16], 2);  // SATA drive
    EXPECT_EQ(all.data[16], 0x50);    // the SAS drive's world-wide name, 5000C500…
    EXPECT_EQ(all.data[17], 0x00);
    EXPECT_EQ(all.data[18], 0xC5);

    const auto logical = cissPassThrough(node, kController, report(0xC2, 1, 32), kRead, 32);
    ASSERT_TRUE(logical.ok);
    EXPECT_EQ(logical.commandStatus, 0);
    EXPECT_EQ(std::vector<uint8_t>(logical.data.begin(), logical.data.begin() + 16),
              (std::vector<uint8_t>{0, 0, 0, 24, 1, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0}));
    EXPECT_EQ(logical.data[16], 0x60);
    EXPECT_EQ(logical.data[31], 8);
}

// Devices other than drives: each entry's address, device type (byte 16) and
// flags (byte 17), as the controller numbers them.
TEST_F(CissController, ReportsEveryKindOfPhysicalDeviceAndExternalLogicalDevices) {
    auto spc = [](const char* name, uint8_t type) {
        return std::make_shared<sim::SpcDevice>(name, type, scsi::Identity{"SIMVEND", name, "1.00", name, 0});
    };
    using Type = sim::CissDeviceType;
    controller->addPhysical(7, Type::SasDrive, spc("tape7", sim::scsi::kSequentialAccess), {.tape = true});
    controller->addPhysical(8, Type::Expander, spc("expander8", sim::scsi::kEnclosureServices));
    controller->addPhysical(9, Type::EnclosureProcessor, spc("sep9", sim::scsi::kEnclosureServices));
    controller->addPhysical(10, Type::ExternalController, spc("array10", sim::scsi::kStorageArrayController));
    controller->addPhysical(11, Type::SasDrive, spc("changer11", sim::scsi::kUnknownDeviceType), {.unit = 2});
    controller->addPhysical(16131, Type::SasDrive, spc("bay16131", sim::scsi::kDirectAccess));
    controller->addLogical(1, {}, std::make_shared<sim::ScsiDisk>("external1", diskSettings()), true);

    struct Entry {
        Address address;
        uint8_t type;
        uint8_t flags;
    };
    const Entry expected[] = {
        {kSasDrive, 1, 0},
        {{0, 0, 0, 0, 0, 0, 7, 1}, 1, 1},
        {{0, 0, 0, 0, 0, 0, 8, 1}, 5, 0},
        {{0, 0, 0, 0, 0, 0, 9, 1}, 6, 0},
        {{10, 0, 0, 0, 0, 0, 10, 1}, 7, 0},  // an external controller's number also in byte 0
        {{0, 0, 0, 2, 0, 0, 11, 1}, 1, 0},   // a second unit: bits 5-0 of byte 3
        {kSataDrive, 2, 0},
        {{0, 0, 0, 0, 0, 0, 3, 0}, 1, 0},    // past 63 in byte 7's six bits: 0
    };
    const uint32_t length = 8 + 24 * std::size(expected);
    const auto all = cissPassThrough(node, kController, report(0xC3, 2, length), kRead, length);
    ASSERT_TRUE(all.ok) << all.error;
    ASSERT_EQ(all.data.size(), length);
    EXPECT_EQ(all.data[3], 24 * std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const uint8_t* entry = all.data.data() + 8 + 24 * i;
        EXPECT_EQ(Address(std::to_array<uint8_t>({entry[0], entry[1], entry[2], entry[3], entry[4], entry[5],
                                                   entry[6], entry[7]})),
                  expected[i].address)
            << i;
        EXPECT_EQ(entry[16], expected[i].type) << i;
        EXPECT_EQ(entry[17], expected[i].flags) << i;
    }

    // The tape drive answers at its address with its own peripheral type.
    const auto inquiry =
        cissPassThrough(node, {0, 0, 0, 0, 0, 0, 7, 1}, {0x12, 0, 0, 0, 36, 0}, kRead, 36);
    ASSERT_TRUE(inquiry.ok);
    EXPECT_EQ(inquiry.data[0], sim::scsi::kSequentialAccess);

    // An external array's logical device: 1 in address byte 4.
    const auto logical = cissPassThrough(node, kController, report(0xC2, 1, 56), kRead, 56);
    ASSERT_TRUE(logical.ok);
    EXPECT_EQ(std::vector<uint8_t>(logical.data.begin() + 32, logical.data.begin() + 40),
              (std::vector<uint8_t>{1, 0, 0, 0x40, 1, 0, 0, 0}));
}

TEST_F(CissController, FirmwareMayClaimAListLengthOfItsOwn) {
    sim::CissControllerSettings s;
    s.claimedListLength = 24u * 65536u + 24u;
    auto claiming = std::make_shared<sim::CissController>("ctrl1", s);
    claiming->addPhysical(5, sim::CissDeviceType::SasDrive, sas);
    auto other = sim::storage()->addAdapter("ctrl1", {0xE0A1, 0x0C10, 0xE0B1, 0x0101}, "xqcisss3");
    sim::attachDriver(other, claiming);
    sim::storage()->addObject("\\\\.\\Scsi7:", other);
    const HANDLE claimingNode = open("\\\\.\\Scsi7:");
    ASSERT_NE(claimingNode, INVALID_HANDLE_VALUE);
    for (const uint8_t opcode : {0xC3, 0xC2}) {
        const auto head =
            cissPassThrough(claimingNode, kController, report(opcode, opcode == 0xC3 ? 2 : 1, 8), kRead, 8);
        ASSERT_TRUE(head.ok);
        EXPECT_EQ(std::vector<uint8_t>(head.data.begin(), head.data.begin() + 4),
                  (std::vector<uint8_t>{0, 0x18, 0, 0x18}));
    }
    CloseHandle(claimingNode);
}

TEST_F(CissController, CommandStatusComparesWhatTheDeviceHadWithTheTransferLength) {
    struct Case {
        const char* what;
        uint32_t allocation;
        size_t transfer;
        uint16_t status;
        size_t delivered;
    };
    const Case cases[] = {
        {"exact", 56, 56, 0, 56},
        {"underrun: the list is shorter than the transfer", 100, 100, 2, 56},
        {"overrun: more than the transfer, cut", 56, 20, 3, 20},
    };
    for (const Case& c : cases) {
        const auto r = cissPassThrough(node, kController, report(0xC3, 2, c.allocation), kRead, c.transfer);
        ASSERT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.commandStatus, c.status) << c.what;
        EXPECT_EQ(r.scsiStatus, 0) << c.what;
        const auto log = plat::test::requestLog().entries();
        EXPECT_EQ(log.back().dataIn.length, c.delivered) << c.what;
        EXPECT_EQ(log.back().residual, c.transfer - c.delivered) << c.what;
    }
}

TEST_F(CissController, IdentifiesItselfAndItsDrivesByManagementCommands) {
    const auto id = cissPassThrough(node, kController, managementRead(0x11, 1024), kRead, 1024);
    ASSERT_TRUE(id.ok);
    EXPECT_EQ(id.commandStatus, 0);
    EXPECT_EQ(text(id.data, 5, 4), "2.60");
    EXPECT_EQ(text(id.data, 9, 4), "2.65");
    EXPECT_EQ(id.data[189], 3);
    EXPECT_EQ(le32(id.data, 196), 1024u);

    // Drive 261: 5 in the selector's top byte, 1 in index high.
    const auto drive = cissPassThrough(node, kController, managementRead(0x15, 2560, 261), kRead, 2560);
    ASSERT_TRUE(drive.ok);
    EXPECT_EQ(drive.commandStatus, 0);
    EXPECT_EQ(drive.data[2] | drive.data[3] << 8, 512);  // known to the controller
    EXPECT_EQ(text(drive.data, 12, 8), "ATA     ");  // texts blank-padded
    EXPECT_EQ(text(drive.data, 20, 16), "SIMSATA SSD 960G");
    EXPECT_EQ(text(drive.data, 92, 8), "SF01    ");
    EXPECT_EQ(drive.data[142], 0x50);  // WWID
    EXPECT_EQ(drive.data[149], 0xC3);

    // Identifying a drive leaves its pending unit attention for the host.
    sas->reset();
    const auto bay5 = cissPassThrough(node, kController, managementRead(0x15, 2560, 5), kRead, 2560);
    EXPECT_EQ(le32(bay5.data, 4), 0x8BBA0CB0u);  // 2344225968 blocks
    const auto attention = cissPassThrough(node, kSasDrive, {0x00, 0, 0, 0, 0, 0}, kNoData, 0);
    EXPECT_EQ(attention.sense[2] & 0x0F, 6);
    EXPECT_EQ(attention.sense[12], 0x29);

    // A drive number that names nothing, and an opcode the controller lacks.
    for (const auto& cdb : {managementRead(0x15, 2560, 7), managementRead(0xE9, 64)}) {
        const auto refused = cissPassThrough(node, kController, cdb, kRead, 2560);
        ASSERT_TRUE(refused.ok);
        EXPECT_EQ(refused.commandStatus, 1);
        EXPECT_EQ(refused.scsiStatus, 2);
        EXPECT_EQ(refused.sense[2] & 0x0F, 5);  // ILLEGAL REQUEST
        EXPECT_EQ(refused.sense[12], 0x24);
    }
}

TEST_F(CissController, RoutesCommandsToTheDeviceAtTheAddress) {
    const auto inquiry = cissPassThrough(node, kSasDrive, {0x12, 0, 0, 0, 96, 0}, kRead, 96);
    ASSERT_TRUE(inquiry.ok);
    EXPECT_EQ(inquiry.commandStatus, 2);  // 36 of 96 bytes
    const std::vector<uint8_t> standardData(inquiry.data.begin(), inquiry.data.begin() + 36);
    const std::string standard = decoded("sg_inq", {"--inhex={}", "--raw"}, standardData);
    EXPECT_NE(standard.find("Product identification: SIMDISK 1200"), std::string::npos) << standard;

    const auto extended = cissPassThrough(node, kSasDrive, {0x12, 1, 0x86, 0, 64, 0}, kRead, 64);
    ASSERT_TRUE(extended.ok);
    EXPECT_EQ(extended.commandStatus, 0);
    const std::string page = decoded("sg_vpd", {"--inhex={}", "--raw"}, extended.data);
    EXPECT_NE(page.find("extended INQUIRY data"), std::string::npos) << page;
    EXPECT_THAT(page, ::testing::ContainsRegex("HEADSUP=1"));

    const auto volume = cissPassThrough(node, kLogicalDrive, {0x12, 0, 0, 0, 36, 0}, kRead, 36);
    ASSERT_TRUE(volume.ok);
    EXPECT_EQ(text(volume.data, 16, 14), "LOGICAL VOLUME");

    // Stopped by START STOP UNIT, the drive is not ready until started.
    ASSERT_EQ(cissPassThrough(node, kSasDrive, {0x1B, 0, 0, 0, 0x00, 0}, kNoData, 0).commandStatus, 0);
    const auto notReady = cissPassThrough(node, kSasDrive, {0x00, 0, 0, 0, 0, 0}, kNoData, 0);
    EXPECT_EQ(notReady.scsiStatus, 2);
    EXPECT_EQ(notReady.commandStatus, 1);
    const std::vector<uint8_t> fixedSense(notReady.sense.begin(), notReady.sense.begin() + 18);
    const std::string sense = decoded("sg_decode_sense", {"--binary={}"}, fixedSense);
    EXPECT_NE(sense.find("initializing command required"), std::string::npos) << sense;
    ASSERT_EQ(cissPassThrough(node, kSasDrive, {0x1B, 0, 0, 0, 0x01, 0}, kNoData, 0).commandStatus, 0);
    EXPECT_EQ(cissPassThrough(node, kSasDrive, {0x00, 0, 0, 0, 0, 0}, kNoData, 0).scsiStatus, 0);

    // No device at the address: the controller fails the command itself.
    const Address nobody{0, 0, 0, 0, 0, 0, 9, 1};
    const auto none = cissPassThrough(node, nobody, {0x12, 0, 0, 0, 36, 0}, kRead, 36);
    ASSERT_TRUE(none.ok);
    EXPECT_EQ(none.commandStatus, 4);
    EXPECT_EQ(plat::test::requestLog().entries().back().target, "ctrl0/CISS:0000000000000901");
}

// READ(16) and WRITE(16) to the logical drive: what was written reads back,
// blocks never written read as zeros, the range ends at the last block.
TEST_F(CissController, TheLogicalDriveKeepsWhatIsWrittenToIt) {
    // 4096 bytes at block 2^32.
    const std::vector<uint8_t> readAt2e32{0x88, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0};
    const auto empty = cissPassThrough(node, kLogicalDrive, readAt2e32, kRead, 4096);
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.commandStatus, 0);
    EXPECT_EQ(empty.data, std::vector<uint8_t>(4096, 0));

    std::vector<uint8_t> written(1024);
    for (size_t i = 0; i < written.size(); ++i) {
        written[i] = static_cast<uint8_t>(i * 7);
    }
    const std::vector<uint8_t> writeTwo{0x8A, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0};
    const auto write = cissPassThrough(node, kLogicalDrive, writeTwo, kWrite, 1024, written);
    ASSERT_TRUE(write.ok);
    EXPECT_EQ(write.scsiStatus, 0);
    EXPECT_EQ(write.commandStatus, 0);
    const auto back = cissPassThrough(node, kLogicalDrive, readAt2e32, kRead, 4096);
    EXPECT_EQ(std::vector<uint8_t>(back.data.begin() + 512, back.data.begin() + 1536), written);
    EXPECT_EQ(std::vector<uint8_t>(back.data.begin(), back.data.begin() + 512), std::vector<uint8_t>(512, 0));

    // Past the last block (2^33 blocks), and a write whose data disagrees with its count.
    const std::vector<uint8_t> pastEnd{0x88, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2, 0, 0};
    const auto out = cissPassThrough(node, kLogicalDrive, pastEnd, kRead, 1024);
    EXPECT_EQ(out.scsiStatus, 2);
    EXPECT_EQ(out.sense[12], 0x21);
    const auto mismatch = cissPassThrough(node, kLogicalDrive, writeTwo, kWrite, 512, std::vector<uint8_t>(512));
    EXPECT_EQ(mismatch.scsiStatus, 2);
    EXPECT_EQ(mismatch.sense[12], 0x24);
}

TEST_F(CissController, TheSataDriveAnswersAtaPassThroughWithItsRegistersInTheSense) {
    // IDENTIFY DEVICE, PIO data-in, CK_COND: one block of data and the
    // registers in the ATA Status Return descriptor.
    const std::vector<uint8_t> identify{0x85, 4 << 1 | 1, 0x2E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x40, 0xEC, 0};
    const auto id = cissPassThrough(node, kSataDrive, identify, kRead, 512);
    ASSERT_TRUE(id.ok);
    EXPECT_EQ(id.scsiStatus, 2);
    EXPECT_EQ(id.commandStatus, 1);
    EXPECT_EQ(id.sense[0], 0x72);
    EXPECT_EQ(id.sense[8], 0x09);
    EXPECT_EQ(id.sense[9], 0x0C);
    EXPECT_EQ(id.sense[21], 0x50);  // status: ready, no error
    const std::string sense = decoded("sg_decode_sense", {"--binary={}"},
                                      std::vector<uint8_t>(id.sense.begin(), id.sense.begin() + 8 + id.sense[7]));
    EXPECT_NE(sense.find("ATA pass through information available"), std::string::npos) << sense;
    EXPECT_THAT(sense, ::testing::ContainsRegex("[Ss]tatus.*0x50"));
    // Model in words 27 to 46, two characters a word, the first in the high byte.
    EXPECT_EQ(id.data[54], 'I');
    EXPECT_EQ(id.data[55], 'S');
    EXPECT_EQ(id.data[510], 0xA5);
    uint8_t sum = 0;
    for (uint8_t b : id.data) {
        sum = static_cast<uint8_t>(sum + b);
    }
    EXPECT_EQ(sum, 0);

    // READ NATIVE MAX ADDRESS EXT, non-data: 1875385007 = 0x6FC81AAF in the
    // descriptor's order (LBA 31:24, 7:0, 39:32, 15:8, 47:40, 23:16).
    const std::vector<uint8_t> nativeMax{0x85, 3 << 1 | 1, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x27, 0};
    const auto max = cissPassThrough(node, kSataDrive, nativeMax, kNoData, 0);
    EXPECT_EQ(max.scsiStatus, 2);
    EXPECT_EQ(std::vector<uint8_t>(max.sense.begin() + 14, max.sense.begin() + 20),
              (std::vector<uint8_t>{0x6F, 0xAF, 0x00, 0x1A, 0x00, 0xC8}));

    // DOWNLOAD MICROCODE, whole image (subcommand 7, two blocks), PIO data-out.
    const std::vector<uint8_t> download{0x85, 5 << 1 | 1, 0x26, 0, 0x07, 0, 2, 0, 0, 0, 0, 0, 0, 0x40, 0x92, 0};
    const auto flashed = cissPassThrough(node, kSataDrive, download, kWrite, 1024, image);
    EXPECT_EQ(flashed.sense[21], 0x50);
    EXPECT_EQ(sata->revision(), "SF02");
    EXPECT_EQ(sata->ataIdentity().firmware, "SF02");

    // An image the drive does not take: ABORT in the error register.
    const auto refused = cissPassThrough(node, kSataDrive, download, kWrite, 1024, std::vector<uint8_t>(1024, 1));
    EXPECT_EQ(refused.scsiStatus, 2);
    EXPECT_EQ(refused.sense[1] & 0x0F, 0x0B);  // ABORTED COMMAND
    EXPECT_EQ(refused.sense[11], 0x04);
    EXPECT_EQ(refused.sense[21], 0x51);
}

// A SATA drive whose sense is in fixed format: the registers in the
// information field (error, status, device, count) and the command-specific
// field (flags, then LBA 7:0, 15:8, 23:16).
// WRITE BUFFER reaches the same firmware as DOWNLOAD MICROCODE: mode 0x0E in
// two segments, then mode 0x0F activates.
TEST_F(CissController, TheSataDriveTakesWriteBufferAsDownloadMicrocode) {
    const std::vector<uint8_t> first{0x3B, 0x0E, 0, 0, 0, 0, 0, 0x02, 0x00, 0};
    const std::vector<uint8_t> second{0x3B, 0x0E, 0, 0, 0x02, 0, 0, 0x02, 0x00, 0};
    const std::vector<uint8_t> half(image.begin(), image.begin() + 512);
    EXPECT_EQ(cissPassThrough(node, kSataDrive, first, kWrite, 512, half).scsiStatus, 0);
    EXPECT_EQ(cissPassThrough(node, kSataDrive, second, kWrite, 512, half).scsiStatus, 0);
    EXPECT_EQ(sata->ataIdentity().firmware, "SF01");  // deferred
    EXPECT_EQ(cissPassThrough(node, kSataDrive, {0x3B, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0}, kNoData, 0).scsiStatus, 0);
    EXPECT_EQ(sata->ataIdentity().firmware, "SF02");
    const auto inquiry = cissPassThrough(node, kSataDrive, {0x12, 0, 0, 0, 36, 0}, kRead, 36);
    EXPECT_EQ(text(inquiry.data, 32, 4), "SF02");

    const auto odd = cissPassThrough(node, kSataDrive, {0x3B, 0x05, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, kWrite, 256,
                                     std::vector<uint8_t>(256));
    EXPECT_EQ(odd.scsiStatus, 2);
    EXPECT_EQ(odd.sense[2], 0x24);  // descriptor sense's ASC: a length that is not whole blocks
    const auto refused = cissPassThrough(node, kSataDrive, {0x3B, 0x05, 0, 0, 0, 0, 0, 0x04, 0x00, 0}, kWrite,
                                         1024, std::vector<uint8_t>(1024, 1));
    EXPECT_EQ(refused.sense[1], 0x05);  // an image the drive does not take
    EXPECT_EQ(refused.sense[2], 0x26);
}

TEST_F(CissController, FixedSenseCarriesTheRegistersInItsFields) {
    sim::ScsiDiskSettings fixed;
    controller->addPhysical(262, sim::CissDeviceType::SataDrive,
                            std::make_shared<sim::SatDisk>("bay7", fixed, sataIdentity()));
    const Address bay7{0, 0, 0, 0, 0, 0, 6, 2};
    const std::vector<uint8_t> nativeMax{0x85, 3 << 1 | 1, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x27, 0};
    const auto max = cissPassThrough(node, bay7, nativeMax, kNoData, 0);
    EXPECT_EQ(max.scsiStatus, 2);
    EXPECT_EQ(max.sense[0], 0x70);
    EXPECT_EQ(max.sense[2], 0x01);  // RECOVERED ERROR
    EXPECT_EQ(std::vector<uint8_t>(max.sense.begin() + 3, max.sense.begin() + 7),
              (std::vector<uint8_t>{0x00, 0x50, 0x40, 0x00}));
    // EXTEND, LBA upper non-zero; then the low three LBA bytes of 0x6FC81AAF.
    EXPECT_EQ(std::vector<uint8_t>(max.sense.begin() + 8, max.sense.begin() + 12),
              (std::vector<uint8_t>{0xA0, 0xAF, 0x1A, 0xC8}));
    EXPECT_EQ(max.sense[12], 0x00);
    EXPECT_EQ(max.sense[13], 0x1D);
}

TEST_F(CissController, FaultsHitTheDeviceTheyNameUnderItsOwnAddress) {
    using Kind = sim::FaultAction::Kind;
    const auto action = [](Kind kind) {
        sim::FaultAction a;
        a.kind = kind;
        return a;
    };
    sim::FaultAction returnCode = action(Kind::ReturnCode);
    returnCode.error = 0x0E;
    addFault("bay5", "INQUIRY", returnCode, 2);
    sim::FaultAction commandStatus = action(Kind::CommandStatus);
    commandStatus.error = 4;
    addFault("ctrl0/CISS:0000000000000502", "", commandStatus);
    sim::FaultAction checkCondition = action(Kind::CheckCondition);
    checkCondition.sense = {scsi::kHardwareError, 0x44, 0x00, {}, {}, {}};
    checkCondition.senseFormat = scsi::SenseFormat::Descriptor;
    addFault("ctrl0", "BMIC READ 0x11", checkCondition);
    sim::FaultAction busy = action(Kind::Busy);
    busy.tries = 2;
    addFault("ctrl0", "REPORT PHYSICAL LUNS", busy);

    const std::vector<uint8_t> inquiry{0x12, 0, 0, 0, 36, 0};
    EXPECT_EQ(cissPassThrough(node, kSasDrive, inquiry, kRead, 36).returnCode, 0u);
    EXPECT_EQ(cissPassThrough(node, kSasDrive, inquiry, kRead, 36).returnCode, 0x0Eu);  // the second only
    EXPECT_EQ(cissPassThrough(node, kSasDrive, inquiry, kRead, 36).returnCode, 0u);

    const auto failed = cissPassThrough(node, kSataDrive, inquiry, kRead, 36);
    EXPECT_EQ(failed.commandStatus, 4);
    EXPECT_EQ(failed.scsiStatus, 0);

    const auto sensed = cissPassThrough(node, kController, managementRead(0x11, 1024), kRead, 1024);
    EXPECT_EQ(sensed.scsiStatus, 2);
    EXPECT_EQ(sensed.sense[0], 0x72);
    EXPECT_EQ(sensed.sense[1], 0x04);
    EXPECT_EQ(sensed.sense[2], 0x44);

    for (DWORD expected : {ERROR_BUSY, ERROR_BUSY, DWORD{0}}) {
        const auto r = cissPassThrough(node, kController, report(0xC3, 2, 8), kRead, 8);
        EXPECT_EQ(r.error, expected);
    }

    const auto log = plat::test::requestLog().entries();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[1].transport, "BRLCISS");
    EXPECT_EQ(log[1].target, "ctrl0/CISS:0000000000000501");
    EXPECT_EQ(log[1].command, "INQUIRY");
    EXPECT_EQ(log[1].fault, sim::describe(returnCode));
}

TEST_F(CissController, CommandsNamingADriveAreLoggedWithItsNumberAndMatchedByTheDrive) {
    sim::FaultAction refused;
    refused.kind = sim::FaultAction::Kind::CheckCondition;
    refused.sense = {scsi::kHardwareError, 0x44, 0x00, {}, {}, {}};
    addFault("bay6", "BMIC READ 0x15", refused);
    sim::FaultAction lost;
    lost.kind = sim::FaultAction::Kind::SystemError;
    lost.error = ERROR_IO_DEVICE;
    addFault("ctrl0/CISS:0000000000000501", "BMIC READ 0x92", lost);

    // Drive 261's identify fails, drive 5's does not; drive 5's special
    // inquiry fails, drive 261's does not.
    EXPECT_EQ(cissPassThrough(node, kController, managementRead(0x15, 2560, 261), kRead, 2560).scsiStatus, 2);
    EXPECT_EQ(cissPassThrough(node, kController, managementRead(0x15, 2560, 5), kRead, 2560).commandStatus, 0);
    EXPECT_EQ(cissPassThrough(node, kController, managementRead(0x92, 802, 5), kRead, 802).error, ERROR_IO_DEVICE);
    EXPECT_EQ(cissPassThrough(node, kController, managementRead(0x92, 802, 261), kRead, 802).commandStatus, 0);
    // A number that names no device, and a command that names none.
    EXPECT_EQ(cissPassThrough(node, kController, managementRead(0x92, 802, 7), kRead, 802).scsiStatus, 2);
    EXPECT_EQ(cissPassThrough(node, kController, managementRead(0x11, 1024), kRead, 1024).commandStatus, 0);

    const auto log = plat::test::requestLog().entries();
    ASSERT_EQ(log.size(), 6u);
    const std::optional<uint16_t> drives[] = {261, 5, 5, 261, 7, std::nullopt};
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].target, "ctrl0/CISS:0000000000000000") << i;
        EXPECT_EQ(log[i].drive, drives[i]) << i;
    }
    EXPECT_EQ(log[0].fault, sim::describe(refused));
    EXPECT_EQ(log[1].fault, "");
    EXPECT_EQ(log[2].fault, sim::describe(lost));
    EXPECT_EQ(log[3].fault, "");
}

TEST_F(CissController, MalformedOrForeignRequestsAreRefused) {
    // A control code other than the pass-through's, and a command block too long.
    auto wrongCode = header("BRLCISS", 7, 148);
    BOOL ok = FALSE;
    DWORD error = 0;
    EXPECT_EQ(le32(exchange(node, wrongCode, &ok, &error), 20), 1u);
    EXPECT_TRUE(ok);
    auto longCdb = header("BRLCISS", 2, 148);
    longCdb[38] = 17;
    putLe32(longCdb, 56, kRead);
    EXPECT_EQ(le32(exchange(node, longCdb, &ok, &error), 20), 1u);

    // A header whose length runs past the buffer.
    auto overlong = header("BRLCISS", 2, 148);
    putLe32(overlong, 24, 500);
    exchange(node, overlong, &ok, &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_INVALID_PARAMETER);

    // A signature no driver of the adapter knows, and the controller's on a
    // plain adapter.
    exchange(node, header("NOSUCH", 1, 64), &ok, &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_INVALID_FUNCTION);
    auto storage = sim::storage();
    storage->addObject("\\\\.\\Scsi7:", storage->addAdapter("plain", {}, "plainsas"));
    HANDLE plain = open("\\\\.\\Scsi7:");
    exchange(plain, header("BRLCISS", 2, 156), &ok, &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_INVALID_FUNCTION);
    CloseHandle(plain);
}

// "BRLCSMI" probes: replies counted from the payload (buffer byte 28).
TEST_F(CissController, TheDriverAnswersItsProbes) {
    BOOL ok = FALSE;
    DWORD error = 0;
    const auto info = exchange(node, header("BRLCSMI", 1, 204), &ok, &error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(le32(info, 20), 0u);
    EXPECT_EQ(text(info, 28, 81), "xqcisss3.sys");
    EXPECT_EQ(text(info, 28 + 81, 81), "Simulated array controller driver");
    EXPECT_EQ(info[28 + 162], 106);
    EXPECT_EQ(info[28 + 164], 152);
    EXPECT_EQ(info[28 + 168] | info[28 + 169] << 8, 1024);

    const auto config = exchange(node, header("BRLCSMI", 2, 196), &ok, &error);
    ASSERT_TRUE(ok);
    EXPECT_EQ(le32(config, 20), 0u);
    EXPECT_EQ(config[28 + 16], 3);     // slot
    EXPECT_EQ(config[28 + 20], 0x5C);  // bus
    EXPECT_EQ(config[28 + 24], 1);     // segment valid
    EXPECT_EQ(config[28 + 26], 1);
    EXPECT_EQ(text(config, 28 + 52, 81), "PXXVK0ARH8F00A");

    const auto ok1 = exchange(node, header("BRLCSMI", 3, 64), &ok, &error);
    EXPECT_EQ(le32(ok1, 28), 1u);

    // A payload too short for the reply, and an opcode the driver lacks.
    EXPECT_EQ(le32(exchange(node, header("BRLCSMI", 1, 100), &ok, &error), 20), 3u);
    EXPECT_EQ(le32(exchange(node, header("BRLCSMI", 20, 2080), &ok, &error), 20), 2u);

    sim::Fault refused;
    refused.match.transport = "BRLCSMI";
    refused.match.command = "CSMI GET CONTROLLER STATUS";
    refused.action.kind = sim::FaultAction::Kind::ReturnCode;
    refused.action.error = 1;
    plat::test::faults().add(refused);
    EXPECT_EQ(le32(exchange(node, header("BRLCSMI", 3, 64), &ok, &error), 20), 1u);
}

// Each thread asks its own device over and over: the report, a SAS drive's
// INQUIRY, the SATA drive's IDENTIFY DEVICE and the controller's identify.
struct Caller {
    HANDLE node;
    int kind;
    int failures = 0;
};

DWORD callRepeatedly(void* argument) {
    auto& c = *static_cast<Caller*>(argument);
    const std::vector<uint8_t> identify{0x85, 4 << 1 | 1, 0x2E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x40, 0xEC, 0};
    for (int i = 0; i < 25; ++i) {
        Reply r;
        switch (c.kind) {
        case 0:
            r = cissPassThrough(c.node, kController, report(0xC3, 2, 56), kRead, 56);
            c.failures += r.commandStatus != 0 || r.data[3] != 48;
            break;
        case 1:
            r = cissPassThrough(c.node, kSasDrive, {0x12, 0, 0, 0, 36, 0}, kRead, 36);
            c.failures += r.commandStatus != 0 || r.data[8] != 'S';
            break;
        case 2:
            r = cissPassThrough(c.node, kSataDrive, identify, kRead, 512);
            c.failures += r.sense[21] != 0x50 || r.data[510] != 0xA5;
            break;
        default:
            r = cissPassThrough(c.node, kController, managementRead(0x15, 2560, 5), kRead, 2560);
            c.failures += r.commandStatus != 0 || r.data[12] != 'S';
        }
        c.failures += !r.ok;
    }
    return 0;
}

TEST_F(CissController, SeveralThreadsShareTheControllerAndItsDrives) {
    std::vector<Caller> callers;
    for (int kind = 0; kind < 4; ++kind) {
        callers.push_back({node, kind});
    }
    storagetest::runOnThreads(callers, callRepeatedly);
    for (const Caller& caller : callers) {
        EXPECT_EQ(caller.failures, 0) << caller.kind;
    }
    EXPECT_EQ(plat::test::requestLog().size(), 100u);
}

class FailedCissController : public CissController {
protected:
    void SetUp() override {
        status = 2;
        CissController::SetUp();
    }
};

TEST_F(FailedCissController, ReportsItsFailureCode) {
    BOOL ok = FALSE;
    DWORD error = 0;
    const auto reply = exchange(node, header("BRLCSMI", 3, 64), &ok, &error);
    ASSERT_TRUE(ok);
    EXPECT_EQ(le32(reply, 28), 2u);
    EXPECT_EQ(reply[28 + 8] | reply[28 + 9] << 8, 0x01A3);
}

TEST_F(CissController, TheAdapterAnswersTheMiniportQueryAndABusRescan) {
    HANDLE byInterface = open(
        "\\\\?\\pci#ven_9005&dev_028f#4&1a2b3c4d&0&0028#{2accfe60-c130-11d2-b082-00a0c91efb8b}");
    ASSERT_NE(byInterface, INVALID_HANDLE_VALUE);
    struct Query {
        uint32_t property;
        uint32_t type;
        BOOL ok;
    };
    for (const Query q : {Query{5, 1, TRUE}, Query{5, 0, FALSE}, Query{0, 1, FALSE}}) {
        std::vector<uint8_t> query(12, 0);
        putLe32(query, 0, q.property);
        putLe32(query, 4, q.type);
        std::vector<uint8_t> reply(512, 0);
        DWORD returned = 0;
        EXPECT_EQ(DeviceIoControl(byInterface, IOCTL_STORAGE_QUERY_PROPERTY, query.data(), 12, reply.data(), 512,
                                  &returned, nullptr),
                  q.ok)
            << q.property << "/" << q.type;
    }
    DWORD returned = 0;
    EXPECT_EQ(DeviceIoControl(node, IOCTL_SCSI_RESCAN_BUS, nullptr, 0, nullptr, 0, &returned, nullptr), 1);
    sim::Fault f;
    f.match.command = "RESCAN BUS";
    f.action.kind = sim::FaultAction::Kind::SystemError;
    f.action.error = ERROR_IO_DEVICE;
    plat::test::faults().add(f);
    EXPECT_EQ(DeviceIoControl(node, IOCTL_SCSI_RESCAN_BUS, nullptr, 0, nullptr, 0, &returned, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
    EXPECT_EQ(plat::test::requestLog().entries().back().transport, "SCSI_RESCAN_BUS");
    CloseHandle(byInterface);
}

} // namespace
