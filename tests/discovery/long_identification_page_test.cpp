// A SCSI drive whose device identification page is longer than 255 bytes:
// the page length is the two bytes 2 and 3, and the page is read again whole
// when the first 157 bytes do not hold it, so the drive keeps the identity
// its NAA designator past them gives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hba_drive_machine.h"
#include "support/hex_text.h"
#include "support/long_identification_page.h"

namespace {

using namespace discoverytest;

class LongIdentificationPage : public HbaDriveMachine {};

// The allocation lengths of the identification page reads the target was sent.
std::vector<unsigned> IdentificationReads(const std::string& target)
{
    std::vector<unsigned> lengths;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.target == target && record.command == "INQUIRY" && record.cdb.size() >= 5 &&
            (record.cdb[1] & 0x01) != 0 && record.cdb[2] == 0x83) {
            lengths.push_back(static_cast<unsigned>(record.cdb[3] << 8 | record.cdb[4]));
        }
    }
    return lengths;
}

TEST_F(LongIdentificationPage, TheDriveKeepsItsIdentity)
{
    const std::vector<uint8_t> page = testsupport::LongIdentificationPage("5000C500000000A1");
    ASSERT_EQ(page.size(), 4u + 0x0108);
    Load({GenericAdapter(ScsiTarget(0, Identity("SASA0001") + R"(,"rawReplies":{"vpdPages":{"83":")" +
                                           testsupport::hexText(page) + R"("}})"))});
    const std::vector<DevicePtr> drives = OnlyAdapterDrives();
    ASSERT_EQ(drives.size(), 1u);
    ExpectAttributes(drives[0], {{ATTR_NAME_WWID, "5000C500000000A1"},
                                 {ATTR_NAME_SERIAL_NUMBER, "SASA0001"},
                                 {ATTR_NAME_DRIVE_MODEL, "SIMVEND SIMSAS 1200"},
                                 {ATTR_NAME_FIRMWARE_REVISION, "A100"},
                                 {ATTR_NAME_TOTAL_BLOCKS, "2097152"}});
    // The first read's 157 bytes, then the whole page.
    EXPECT_EQ(IdentificationReads("g0/0:0:0"), (std::vector<unsigned>{157, 268}));
}

}  // namespace
