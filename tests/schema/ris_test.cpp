// Reading a drive's reserved information sectors through its controller:
// where the identify data puts them, how they are read, and which areas
// pass the header check.

#include <gtest/gtest.h>

#include "drive_machine.h"
#include "sim/ris_area.h"
#include "velk/commands/PhysicalDriveRIS.h"

namespace {

using namespace schematest;

// Each test builds one SAS drive with driveWith, then constructs PhysicalDriveRIS on it. The
// construction alone issues the block reads that reads() later reports.
class Ris : public DriveMachine {
protected:
    // A SAS drive whose controller reports `blocks` RIS blocks at `start`,
    // with `area` written there.
    Schema::PhysicalDrive& driveWith(uint64_t start, uint32_t blocks, const sim::RisArea& area,
                                     uint64_t diskBlocks = 1u << 21) {
        // The disk is 2^21 blocks unless a test needs blocks above 32 bits. The area is written
        // into it before the drive is attached, so the controller's report and the disk contents
        // agree from the start.
        auto disk = std::make_shared<sim::ScsiDisk>("bay3", DriveMachine::disk(diskBlocks));
        EXPECT_TRUE(sim::writeBlocks(*disk, start, sim::risAreaBytes(area)));
        sim::CissDriveReport report;
        report.risStart = start;
        report.risBlocks = blocks;
        // The report carries risStart and risBlocks, the place and size the controller gives for
        // the reserved sectors in the drive's identify data.
        Schema::PhysicalDrive& drive = addDrive(3, sim::CissDeviceType::SasDrive, disk, report);
        // Drains the commands logged while the drive was attached, so a test's later checks see
        // only what the RIS reading sends.
        commands();
        return drive;
    }

    // The reads of the last reading, as "<opcode> <lba> <blocks>".
    static std::vector<std::string> reads() {
        std::vector<std::string> lines;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            const auto& cdb = record.cdb;
            // Only READ(10) (0x28) and READ(16) (0x88) are kept; every other logged request is
            // skipped.
            if (cdb.empty() || (cdb[0] != 0x28 && cdb[0] != 0x88)) continue;
            uint64_t lba = 0;
            uint32_t count = 0;
            if (cdb[0] == 0x28) {
                // READ(10) holds a 4-byte big-endian LBA in bytes 2..5 and a 2-byte count in bytes
                // 7..8. For example, 28 00 00 00 03 E8 00 00 08 becomes "READ(10) 1000 8".
                for (int i = 2; i < 6; ++i) lba = lba << 8 | cdb[i];
                count = static_cast<uint32_t>(cdb[7] << 8 | cdb[8]);
            } else {
                // READ(16) holds an 8-byte LBA in bytes 2..9 and a 4-byte count in bytes 10..13.
                for (int i = 2; i < 10; ++i) lba = lba << 8 | cdb[i];
                for (int i = 10; i < 14; ++i) count = count << 8 | cdb[i];
            }
            lines.push_back((cdb[0] == 0x28 ? "READ(10) " : "READ(16) ") + std::to_string(lba) + " " +
                            std::to_string(count));
        }
        // Clearing the log makes each call report only the reads made since the previous call.
        plat::test::requestLog().clear();
        return lines;
    }

    // Every area names the same creator serial, drive index 2, box 3 and bay 7. Only the block
    // count varies, so tests can tell which fields were reached by the bytes read.
    static sim::RisArea area(uint32_t blocks) {
        sim::RisArea a;
        a.blocks = blocks;
        a.controllerSerial = "CREATOR0000001";
        a.driveIndex = 2;
        a.box = 3;
        a.bay = 7;
        return a;
    }
};

TEST_F(Ris, SixteenBlocksAreReadEightAtATimeAndNameTheCreatingController)
{
    // 16 blocks hold the 8192 bytes mentioned below, which is 512 bytes a block. They arrive as
    // two reads of 8, at 1000 and 1008.
    Schema::PhysicalDrive& drive = driveWith(1000, 16, area(16));
    PhysicalDriveRIS ris(drive);
    EXPECT_EQ(reads(), (std::vector<std::string>{"READ(10) 1000 8", "READ(10) 1008 8"}));
    EXPECT_TRUE(ris.IsValid());
    EXPECT_EQ(ris.GetCreatingControllerSerialNumber(), "CREATOR0000001");
    EXPECT_EQ(ris.GetCreatingControllerDriveIndex(), 2);
    // The drive table lies beyond the 8192 bytes read.
    EXPECT_EQ(ris.GetCreatingControllerDriveBox(), 0);
    EXPECT_EQ(ris.GetCreatingControllerDriveBay(), 0);
}

TEST_F(Ris, NineBlocksAreReadOneAtATime)
{
    // Nine is not a multiple of 8, so the expected log shows all nine blocks read singly.
    Schema::PhysicalDrive& drive = driveWith(50, 9, area(9));
    PhysicalDriveRIS ris(drive);
    const std::vector<std::string> expected = {"READ(10) 50 1", "READ(10) 51 1", "READ(10) 52 1",
                                               "READ(10) 53 1", "READ(10) 54 1", "READ(10) 55 1",
                                               "READ(10) 56 1", "READ(10) 57 1", "READ(10) 58 1"};
    EXPECT_EQ(reads(), expected);
    EXPECT_TRUE(ris.IsValid());
    EXPECT_EQ(ris.GetCreatingControllerSerialNumber(), "CREATOR0000001");
}

TEST_F(Ris, TheDriveTableGivesBoxAndBayOfTheDrivesEntry)
{
    // 40 blocks are read as five reads of 8. The area is large enough to hold the drive table, so
    // box 3 and bay 7 come through.
    Schema::PhysicalDrive& drive = driveWith(64, 40, area(40));
    PhysicalDriveRIS ris(drive);
    EXPECT_EQ(reads().size(), 5u);
    ASSERT_TRUE(ris.IsValid());
    EXPECT_EQ(ris.GetCreatingControllerDriveBox(), 3);
    EXPECT_EQ(ris.GetCreatingControllerDriveBay(), 7);
}

TEST_F(Ris, AreasAbove32BitBlocksAreReadWithRead16)
{
    // Start is 2^32 - 8. The first 8 blocks, 4294967288..4294967295, still fit READ(10)'s 32-bit
    // LBA, while the second chunk starts at 2^32 and needs READ(16). The disk of 2^33 blocks holds
    // both.
    const uint64_t start = (1ull << 32) - 8;
    Schema::PhysicalDrive& drive = driveWith(start, 16, area(16), 1ull << 33);
    PhysicalDriveRIS ris(drive);
    EXPECT_EQ(reads(), (std::vector<std::string>{"READ(10) 4294967288 8", "READ(16) 4294967296 8"}));
    EXPECT_TRUE(ris.IsValid());
}

TEST_F(Ris, TheHeaderCheckRefusesWrongSignatureVersionCrcAndLength)
{
    struct Case {
        const char* what;
        sim::RisArea area;
        bool valid;
    };
    std::vector<Case> cases;
    cases.push_back({"good", area(16), true});
    sim::RisArea a = area(16);
    // Version 8 is refused even when the CRC is computed over it. The following rows show 259
    // accepted and 260 refused.
    a.version = 8;
    cases.push_back({"version 8 with a matching CRC", a, false});
    a.version = 260;
    cases.push_back({"version 260", a, false});
    a.version = 259;
    cases.push_back({"version 259", a, true});
    a = area(16);
    a.badCrc = true;
    cases.push_back({"bad CRC", a, false});
    a = area(16);
    a.signature = "XQSA_RIX";
    cases.push_back({"bad signature", a, false});
    a = area(16);
    // Length 28 is the smallest accepted and 27 is refused. 8193 is one byte past the 8192 bytes
    // that 16 blocks supply.
    a.length = 28;
    cases.push_back({"the shortest length, CRC over its 20 bytes", a, true});
    a.length = 27;
    cases.push_back({"a length shorter than the header", a, false});
    a.length = 8193;
    cases.push_back({"a length past the bytes read", a, false});
    a.length = 0xFFFFFFFF;
    cases.push_back({"a hostile length", a, false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case resets the machine and reruns SetUp, so the drive numbered 3 is built fresh
        // for every area.
        plat::test::resetMachine();
        SetUp();
        Schema::PhysicalDrive& drive = driveWith(100, 16, c.area);
        EXPECT_EQ(PhysicalDriveRIS(drive).IsValid(), c.valid);
    }
}

TEST_F(Ris, CountsOfNoneOrAboveOneMebibyteReadNothing)
{
    // 2049 is one block above 2048, which is 1 MiB at 512 bytes a block. 0 and 0xFFFFFFFF lie at
    // the two ends of the range.
    const uint32_t counts[] = {0, 2049, 0xFFFFFFFF};
    for (uint32_t count : counts) {
        SCOPED_TRACE(count);
        plat::test::resetMachine();
        SetUp();
        Schema::PhysicalDrive& drive = driveWith(100, count, area(16));
        PhysicalDriveRIS ris(drive);
        EXPECT_TRUE(reads().empty());
        EXPECT_FALSE(ris.IsValid());
        // With nothing read, the getters fall back to an empty serial and index 0.
        EXPECT_EQ(ris.GetCreatingControllerSerialNumber(), "");
        EXPECT_EQ(ris.GetCreatingControllerDriveIndex(), 0);
    }
    // The largest count still read: 2048 blocks in 256 reads of 8.
    plat::test::resetMachine();
    SetUp();
    PhysicalDriveRIS largest(driveWith(100, 2048, area(40)));
    // 2048 blocks in reads of 8 gives 2048 / 8 = 256 requests.
    EXPECT_EQ(reads().size(), 256u);
    EXPECT_TRUE(largest.IsValid()) << "a 40-block area inside the 2048 blocks read";
}

TEST_F(Ris, AFailedIdentifyReadsNothing)
{
    Schema::PhysicalDrive& drive = driveWith(100, 16, area(16));
    // Refusing the identify read removes the RIS start and count, so no block read is sent at all.
    refuse("BMIC READ 0x15");
    PhysicalDriveRIS ris(drive);
    EXPECT_TRUE(reads().empty());
    EXPECT_FALSE(ris.IsValid());
}

TEST_F(Ris, AFailedReadEndsTheReadingAndOnlyTheBytesReadCount)
{
    // An area whose header claims only its first 4096 bytes.
    sim::RisArea a = area(16);
    a.length = 4096;
    Schema::PhysicalDrive& drive = driveWith(100, 16, a);
    // The second READ(10) is refused. Only the first 8 blocks (4096 bytes) are kept, which is
    // exactly the length the header claims, so the check passes. The index is inside those bytes;
    // the serial is not.
    refuse("READ(10)", 2);
    PhysicalDriveRIS ris(drive);
    EXPECT_EQ(reads(), (std::vector<std::string>{"READ(10) 100 8", "READ(10) 108 8"}));
    EXPECT_TRUE(ris.IsValid());
    EXPECT_EQ(ris.GetCreatingControllerSerialNumber(), "") << "the serial number lies past the bytes read";
    EXPECT_EQ(ris.GetCreatingControllerDriveIndex(), 2);
}

}  // namespace
