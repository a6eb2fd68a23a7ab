// ATA commands to disks on a plain adapter: ATA pass-through directly to an
// ATA disk, and ATA PASS-THROUGH(16) by SCSI pass-through to a SATA disk
// whose node is a SCSI one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/ata_device.h"
#include "sim/sat_disk.h"
#include "transport_fixture.h"
#include "velk/system/ATATransport.h"

namespace {

using namespace systemtest;
using namespace Core::SysMod;
using Interface::SysMod::Command::ATARequest;

// Builds the IDENTIFY data both simulated disks answer with; only the model differs between them,
// so a test can tell from the model text which disk replied.
sim::ata::Identity identity(const char* model) {
    sim::ata::Identity id;
    id.model = model;
    id.serial = "WD-SIM0000001";
    id.firmware = "01.01A01";
    id.sectors = 3907029168ull;
    return id;
}

// The tests expect this ATA-bus node to go out as ATA_PASS_THROUGH_DIRECT, while the SCSIPT node
// below goes out as SCSI_PASS_THROUGH_DIRECT; both node paths must match the names given to
// addObject in SetUp.
const std::string kAtaDisk =
    address({{FieldNodePath, "\\\\.\\PhysicalDrive2"}, {FieldProtocol, "5"}, {FieldBusType, "ATA"}});
const std::string kSataOnScsiNode =
    address({{FieldNodePath, "\\\\.\\PhysicalDrive3"}, {FieldProtocol, "5"}, {FieldBusType, "SCSIPT"}});

class AtaDisks : public ::testing::Test {
protected:
    // Resets the simulated machine and builds one adapter with a plain ATA disk at 0:0:0 and a SAT
    // disk at 0:1:0, each published as its own PhysicalDrive node; TearDown resets again so
    // nothing carries over to the next test.
    void SetUp() override {
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("ahci0", {0x8086, 0xA282, 0, 0}, "storahci");
        adapter->attach({0, 0, 0}, std::make_shared<sim::AtaDisk>("ata0", identity("SIMATA HDD 2TB"),
                                                                   std::vector<sim::FirmwareImage>{}));
        sim::ScsiDiskSettings settings;
        // Descriptor-format sense, from which the SCSI-node test expects the ATA status register
        // to be recovered.
        settings.senseFormat = sim::scsi::SenseFormat::Descriptor;
        adapter->attach({0, 1, 0}, std::make_shared<sim::SatDisk>("sata0", settings, identity("SIMSATA SSD")));
        storage->addObject("\\\\.\\PhysicalDrive2", adapter, sim::ScsiAddress{0, 0, 0});
        storage->addObject("\\\\.\\PhysicalDrive3", adapter, sim::ScsiAddress{0, 1, 0});
    }
    void TearDown() override { plat::test::resetMachine(); }
};

// IDENTIFY DEVICE, or an unknown command the drive aborts.
struct Command {
    // Both buffers start as 0xEE so a test can tell bytes the transport wrote from bytes it left
    // alone.
    std::vector<uint8_t> data = std::vector<uint8_t>(512, 0xEE);
    std::vector<uint8_t> sense = std::vector<uint8_t>(16, 0xEE);
    ATARequest request{};

    // One-sector request with both buffers wired in; bScsiStatus starts at 0x77 so a test can see
    // the transport overwrote it.
    explicit Command(uint8_t command) {
        request.u32Direction = 0;
        request.currentTaskFile.bCount = 1;
        request.currentTaskFile.bDevice = 0xA0;
        request.currentTaskFile.bCommand = command;
        request.pData = data.data();
        request.u32DataLength = static_cast<uint32_t>(data.size());
        request.pSense = sense.data();
        request.u32SenseLength = static_cast<uint32_t>(sense.size());
        request.bScsiStatus = 0x77;
    }
    // The model number, its words byte-swapped as ATA stores them.
    std::string model(size_t length) const {
        std::string text;
        // Text starts at byte 54, and each two-byte word holds its characters swapped, so byte i+1
        // comes before byte i; an odd length is rounded up to the next even one.
        for (size_t i = 0; i < length; i += 2) {
            text += static_cast<char>(data[54 + i + 1]);
            text += static_cast<char>(data[54 + i]);
        }
        return text;
    }
};

TEST_F(AtaDisks, ADirectCommandReturnsTheRegistersOfItsTaskFile) {
    Command identify(0xEC);
    ASSERT_TRUE(SendATARequest(kAtaDisk, identify.request));
    EXPECT_EQ(identify.model(14), "SIMATA HDD 2TB");
    EXPECT_EQ(identify.request.bScsiStatus, 0);
    EXPECT_EQ(identify.request.i32LowLevelStatus, 0);
    // Index 10 of the returned registers is status and index 0 is error, as the messages label
    // them.
    EXPECT_EQ(identify.request.returnedRegisters[10], 0x50) << "status";
    EXPECT_EQ(identify.request.returnedRegisters[0], 0x00) << "error";
    // The current task file as it came back, in the first 8 sense bytes.
    EXPECT_EQ(identify.sense[6], 0x50);
    // Byte 8 still holds the fill, so the transport wrote no more than those 8 bytes.
    EXPECT_EQ(identify.sense[8], 0xEE);
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].transport, "ATA_PASS_THROUGH_DIRECT");
    EXPECT_EQ(log[0].target, "ahci0/0:0:0");
    EXPECT_EQ(log[0].transferLength, 512u);
}

// The transport itself succeeds, so the low-level status stays 0; the failure comes only from the
// ERR bit in status and the ABRT bit in error.
TEST_F(AtaDisks, ADirectCommandTheDriveAbortsFails) {
    Command unknown(0xFF);
    EXPECT_FALSE(SendATARequest(kAtaDisk, unknown.request));
    EXPECT_EQ(unknown.request.i32LowLevelStatus, 0);
    EXPECT_EQ(unknown.request.returnedRegisters[10] & 0x01, 0x01);
    EXPECT_EQ(unknown.request.returnedRegisters[0] & 0x04, 0x04);
}

// A SCSI status of 0x02 does not fail this send: the ATA status carried in the sense, 0x50 without
// ERR, is what decides.
TEST_F(AtaDisks, OnAScsiNodeTheATAStatusInTheSenseDecides) {
    Command identify(0xEC);
    ASSERT_TRUE(SendATARequest(kSataOnScsiNode, identify.request));
    EXPECT_EQ(identify.model(10), "SIMSATA SS");
    EXPECT_EQ(identify.request.bScsiStatus, 0x02);
    EXPECT_EQ(identify.request.returnedRegisters[10], 0x50);
    EXPECT_EQ(requests()[0].transport, "SCSI_PASS_THROUGH_DIRECT");
    EXPECT_EQ(requests()[0].target, "ahci0/0:1:0");

    // The same unknown command fails on this route too, with ERR set in the status recovered from
    // the sense.
    Command unknown(0xFF);
    EXPECT_FALSE(SendATARequest(kSataOnScsiNode, unknown.request));
    EXPECT_EQ(unknown.request.returnedRegisters[10] & 0x01, 0x01);
}

} // namespace
