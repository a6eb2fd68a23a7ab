// A logical drive's geometry and sizes from its configuration reply after a
// re-enumeration of ctrl0.

#include <gtest/gtest.h>

#include <string>

#include "volume_machine.h"

namespace {

using namespace volumetest;

struct GeometryCase {
    const char* name;
    const char* configuration;
    Attributes expected;
};

class LogicalDriveGeometry : public VolumeMachine {};

TEST_F(LogicalDriveGeometry, SizesAndBlocks)
{
    // Total blocks is dataDrives times blocksPerDrive: 3 × 1000000 = 3000000. With no dataDrives
    // field, the total equals blocksPerDrive (7). The block size defaults to 512 and alignment
    // follows it. The usable count 4294967296 is one past the 32-bit range and comes out whole.
    const GeometryCase cases[] = {
        {"three data drives, the default block size, a big drive",
         R"({"heads":255,"sectorsPerTrack":63,"cylinders":1024,"dataDrives":3,"blocksPerDrive":1000000,)"
         R"("usableBlocks":2000000,"bigDrive":true})",
         {{ATTR_NAME_HEADS, "255"},
          {ATTR_NAME_SECTORS, "63"},
          {ATTR_NAME_CYLINDERS, "1024"},
          {ATTR_NAME_TOTAL_BLOCKS, "3000000"},
          {ATTR_NAME_BLOCKS_PER_DRIVE, "1000000"},
          {ATTR_NAME_USEABLE_BLOCKS, "2000000"},
          {ATTR_NAME_BLOCK_SIZE, "512"},
          {ATTR_NAME_ALIGNMENT_SIZE, "512"},
          {ATTR_NAME_IS_BIG_LOGICAL_DRIVE, "ATTR_VALUE_IS_BIG_LOGICAL_DRIVE_TRUE"}}},
        {"4096-byte blocks, a usable count beyond 32 bits",
         R"({"blockSize":4096,"blocksPerDrive":7,"usableBlocks":4294967296})",
         {{ATTR_NAME_TOTAL_BLOCKS, "7"},
          {ATTR_NAME_USEABLE_BLOCKS, "4294967296"},
          {ATTR_NAME_BLOCK_SIZE, "4096"},
          {ATTR_NAME_ALIGNMENT_SIZE, "4096"},
          {ATTR_NAME_IS_BIG_LOGICAL_DRIVE, ""}}},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Three disks back the drive in every row. The configuration's dataDrives is a separate
        // field from this member list.
        Load(Disks(3), {LogicalDrive(0, DataDrives(0, 2), c.configuration)});
        const DevicePtr drive = Volume(0);
        ASSERT_TRUE(drive);
        ExpectAttributes(drive, c.expected);
    }
}

}  // namespace
