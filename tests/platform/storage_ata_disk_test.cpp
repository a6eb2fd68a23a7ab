// A plain ATA disk behind "\\.\PhysicalDrive2", reached with
// IOCTL_ATA_PASS_THROUGH_DIRECT: IDENTIFY DEVICE data, the registers it
// leaves in the current and previous task files, DOWNLOAD MICROCODE, and
// injected faults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ata_pass_through.h"
#include "sim/ata_device.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "storage_ata_request.h"
#include "storage_fixture.h"

namespace {

using atatest::Exchange;
using atatest::kIn;
using atatest::kOut;
using atatest::send;

std::string ataString(const std::vector<uint8_t>& d, size_t word, size_t words) {
    std::string s;
    for (size_t i = 0; i < 2 * words; ++i) {
        s += static_cast<char>(d[2 * word + (i ^ 1)]);
    }
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

class AtaDisk : public ::testing::Test {
protected:
    void SetUp() override {
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("ahci0", {0x8086, 0xA282, 0, 0}, "storahci");
        sim::ata::Identity id;
        id.model = "SIMATA HDD 2TB";
        id.serial = "WD-SIM0000001";
        id.firmware = "01.01A01";
        id.sectors = 3907029168ull;
        const std::vector<sim::FirmwareImage> images{sim::FirmwareImage::of(image, "01.01A02")};
        disk = std::make_shared<sim::AtaDisk>("ata0", id, images);
        adapter->attach({0, 0, 0}, disk);
        storage->addObject("\\\\.\\PhysicalDrive2", adapter, sim::ScsiAddress{0, 0, 0});
        drive = CreateFileA("\\\\.\\PhysicalDrive2", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(drive, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        CloseHandle(drive);
        plat::test::resetMachine();
    }

    std::vector<uint8_t> image = std::vector<uint8_t>(2048, 0xA7);
    std::shared_ptr<sim::AtaDisk> disk;
    HANDLE drive = INVALID_HANDLE_VALUE;
};

TEST_F(AtaDisk, IdentifyDeviceFillsTheBufferAndReturnsTheRegisters) {
    const auto e = send(drive, kIn, {0, 1, 0, 0, 0, 0xA0, 0xEC, 0}, {}, std::vector<uint8_t>(512, 0xEE));
    ASSERT_TRUE(e.ok) << e.error;
    EXPECT_EQ(e.returned, sizeof(ATA_PASS_THROUGH_DIRECT));
    EXPECT_EQ(e.record.DataTransferLength, 512u);
    EXPECT_EQ(ataString(e.data, 27, 20), "SIMATA HDD 2TB");
    EXPECT_EQ(ataString(e.data, 10, 10), "WD-SIM0000001");
    EXPECT_EQ(ataString(e.data, 23, 4), "01.01A01");
    // 48-bit capacity in words 100 to 103, little-endian.
    uint64_t sectors = 0;
    for (int i = 7; i >= 0; --i) {
        sectors = sectors << 8 | e.data[200 + i];
    }
    EXPECT_EQ(sectors, 3907029168ull);
    EXPECT_EQ(e.record.CurrentTaskFile[0], 0x00);  // error
    EXPECT_EQ(e.record.CurrentTaskFile[6], 0x50);  // status
}

// 3907029167 = 0xE8E088AF: LBA (7:0), (15:8), (23:16) in the current task
// file, (31:24), (39:32), (47:40) in the previous one.
TEST_F(AtaDisk, TheHighOrderRegistersComeBackInThePreviousTaskFile) {
    const auto e = send(drive, ATA_FLAGS_DRDY_REQUIRED | ATA_FLAGS_48BIT_COMMAND, {0, 0, 0, 0, 0, 0x40, 0x27, 0}, {},
                        {});
    ASSERT_TRUE(e.ok) << e.error;
    EXPECT_EQ(std::vector<uint8_t>(e.record.CurrentTaskFile, e.record.CurrentTaskFile + 7),
              (std::vector<uint8_t>{0x00, 0x00, 0xAF, 0x88, 0xE0, 0x40, 0x50}));
    EXPECT_EQ(std::vector<uint8_t>(e.record.PreviousTaskFile + 1, e.record.PreviousTaskFile + 5),
              (std::vector<uint8_t>{0x00, 0xE8, 0x00, 0x00}));
}

TEST_F(AtaDisk, DownloadMicrocodeInSegmentsActivatesTheImage) {
    // Subcommand 3: offsets in LBA (23:8), block count in count and LBA (7:0).
    for (uint8_t segment = 0; segment < 2; ++segment) {
        const std::vector<uint8_t> part(image.begin() + segment * 1024, image.begin() + (segment + 1) * 1024);
        const auto e = send(drive, kOut, {0x03, 2, 0, static_cast<uint8_t>(2 * segment), 0, 0xA0, 0x92, 0}, {}, part);
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.record.CurrentTaskFile[6], 0x50) << int(segment);
    }
    EXPECT_EQ(disk->identity().firmware, "01.01A02");

    // A block count that disagrees with the data: aborted, the registers say so.
    const auto e = send(drive, kOut, {0x03, 4, 0, 0, 0, 0xA0, 0x92, 0}, {}, std::vector<uint8_t>(1024, 0));
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.record.CurrentTaskFile[0], 0x04);
    EXPECT_EQ(e.record.CurrentTaskFile[6], 0x51);
}

// A drive that takes five seconds to run activated microcode: IDENTIFY
// DEVICE shows the new revision once that time has passed on the clock; a
// deferred image waits for subcommand 0x0F (then for the clock); a reset
// runs the new or the deferred image at once.
TEST(AtaMicrocodeActivation, NewMicrocodeRunsOnTheClockOrAtAReset) {
    const std::vector<uint8_t> image(2048, 0x5A);
    sim::ata::Identity id;
    id.model = "SIMATA SSD";
    id.serial = "S1";
    id.firmware = "OLD1";
    id.activationMilliseconds = 5000;
    const auto download = [&](sim::AtaDisk& disk, uint8_t subcommand, const std::vector<uint8_t>& data) {
        sim::ata::Input in;
        in.command = 0x92;
        in.features = subcommand;
        in.count = static_cast<uint16_t>(data.size() / 512);
        return disk.executeAta(in, data).status;
    };
    const auto revision = [](sim::AtaDisk& disk) {
        sim::ata::Input identify;
        identify.command = 0xEC;
        return ataString(disk.executeAta(identify, {}).dataIn, 23, 4);
    };
    plat::test::VirtualClockScope clock;
    struct Case {
        const char* name;
        uint8_t subcommand;
        bool activate;
        bool reset;
    } cases[] = {
        {"whole image", 0x07, false, false},
        {"segments", 0x03, false, false},
        {"deferred, then activated", 0x0E, true, false},
        {"whole image, then reset", 0x07, false, true},
        {"deferred, then reset", 0x0E, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::AtaDisk disk("ata0", id, {sim::FirmwareImage::of(image, "NEW2")});
        EXPECT_EQ(download(disk, c.subcommand, image), 0x50);
        if (c.subcommand == 0x0E) {
            plat::test::advance(5000);
            EXPECT_EQ(revision(disk), "OLD1");  // held until activated
        }
        if (c.activate) {
            EXPECT_EQ(download(disk, 0x0F, {}), 0x50);
        }
        if (c.reset) {
            disk.reset();
            EXPECT_EQ(revision(disk), "NEW2");
            continue;
        }
        plat::test::advance(4999);
        EXPECT_EQ(revision(disk), "OLD1");
        plat::test::advance(1);
        EXPECT_EQ(revision(disk), "NEW2");
        EXPECT_EQ(disk.identity().firmware, "NEW2");
    }
}

TEST_F(AtaDisk, RefusesMalformedRecordsAndTakesFaults) {
    auto bad = send(drive, kIn | kOut, {0, 1, 0, 0, 0, 0xA0, 0xEC, 0}, {}, std::vector<uint8_t>(512));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, ERROR_INVALID_PARAMETER);

    sim::Fault f;
    f.match.command = "IDENTIFY DEVICE";
    f.match.nth = 1;
    f.action.kind = sim::FaultAction::Kind::SystemError;
    f.action.error = ERROR_SEM_TIMEOUT;
    plat::test::faults().add(f);
    const auto failed = send(drive, kIn, {0, 1, 0, 0, 0, 0xA0, 0xEC, 0}, {}, std::vector<uint8_t>(512));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, ERROR_SEM_TIMEOUT);
    EXPECT_TRUE(send(drive, kIn, {0, 1, 0, 0, 0, 0xA0, 0xEC, 0}, {}, std::vector<uint8_t>(512)).ok);

    const auto log = plat::test::requestLog().entries();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().transport, "ATA_PASS_THROUGH_DIRECT");
    EXPECT_EQ(log.back().target, "ahci0/0:0:0");
    EXPECT_EQ(log.back().command, "IDENTIFY DEVICE");
    EXPECT_EQ(log.back().dataIn.length, 512u);
}

} // namespace
