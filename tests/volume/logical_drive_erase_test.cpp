// A logical drive's erase progress after a re-enumeration of ctrl0, from
// its word among the logical-drive words of SENSE DRIVE ERASE PROGRESS,
// asked only while the drive's status says it is being erased.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "volume_machine.h"

namespace {

using namespace volumetest;

// This is the progress read sent only when some drive is erasing. It is searched for in the sent
// log and made to fail below.
constexpr const char* kEraseProgress = "BMIC READ 0xE5";

// The configuration is a two-drive mirror with the erasing flag and the word placed in this
// drive's slot of the progress reply. Passing erasing false keeps the word but clears the flag.
std::string Erasing(int word, bool erasing = true)
{
    return R"({"faultTolerance":2,"faultToleranceDrives":1,"erasing":)" + std::string(erasing ? "true" : "false") +
           R"(,"eraseState":)" + std::to_string(word) + "}";
}

class LogicalDriveErase : public VolumeMachine {};

TEST_F(LogicalDriveErase, EraseStateWords)
{
    // The high byte reads as the percentage: 0x2582 gives 37, 0x6402 gives 100 and 0x0AE1 gives
    // 10. 0x7FC2 gives 127, so values over 100 are not clamped. Completed, failed and aborted
    // words publish neither pattern nor percentage. 0x2580, 0x0086 and 0x0087 still count as
    // erasing but publish neither.
    const struct {
        int word;
        const char* status;
        const char* pattern;
        const char* percent;
    } cases[] = {
        {0x2582, ATTR_VALUE_ERASE_STATUS_ERASING, ATTR_VALUE_ERASE_RESTRICTED_SANITIZE, "37"},
        {0x6402, ATTR_VALUE_ERASE_STATUS_ERASING, ATTR_VALUE_ERASE_PATTERN_1, "100"},
        {0x0122, ATTR_VALUE_ERASE_STATUS_ERASING, ATTR_VALUE_ERASE_PATTERN_2, "1"},
        {0x0042, ATTR_VALUE_ERASE_STATUS_ERASING, ATTR_VALUE_ERASE_PATTERN_3, "0"},
        {0x0062, ATTR_VALUE_ERASE_STATUS_ERASING, ATTR_VALUE_ERASE_PATTERN_4, "0"},
        {0x80A2, ATTR_VALUE_ERASE_STATUS_ERASING, ATTR_VALUE_ERASE_UNRESTRICTED_SANITIZE, "0"},
        {0x7FC2, ATTR_VALUE_ERASE_STATUS_ERASING, ATTR_VALUE_ERASE_UNMAP, "127"},
        {0x0AE1, ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE, ATTR_VALUE_ERASE_PATTERN_2, "10"},
        {0x6483, ATTR_VALUE_ERASE_STATUS_COMPLETED, "", ""},
        {0x0084, ATTR_VALUE_ERASE_STATUS_FAILED, "", ""},
        {0x0085, ATTR_VALUE_ERASE_STATUS_ABORTED, "", ""},
        {0x2580, ATTR_VALUE_ERASE_STATUS_ERASING, "", ""},
        {0x0086, ATTR_VALUE_ERASE_STATUS_ERASING, "", ""},
        {0x0087, ATTR_VALUE_ERASE_STATUS_ERASING, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Load(Disks(2), {LogicalDrive(0, DataDrives(0, 1), Erasing(c.word))});
        // The drive's own status is erase in progress in every row, even for completed, failed or
        // aborted words.
        ExpectAttributes(Volume(0), {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS},
                                     {ATTR_NAME_ERASE_STATUS, c.status},
                                     {ATTR_NAME_ERASE_PATTERN, c.pattern},
                                     {ATTR_NAME_ERASE_PERCENT_COMPLETE, c.percent}});
    }
}

TEST_F(LogicalDriveErase, OnlyAnErasingDriveWithAWordGetsErase)
{
    // Drive 0 has a word but is not being erased; drive 2 is being erased
    // but the reply's words end before it.
    Load(Disks(6), {LogicalDrive(0, DataDrives(0, 1), Erasing(0x2582, false)),
                    LogicalDrive(1, DataDrives(2, 3), Erasing(0x0003)),
                    LogicalDrive(2, DataDrives(4, 5), R"({"faultTolerance":2,"faultToleranceDrives":1,"erasing":true})")});
    // A word without the erasing flag publishes no erase status.
    EXPECT_EQ(Text(0, ATTR_NAME_ERASE_STATUS), "-");
    // 0x0003 reads as completed, matching the completed row's low byte in the table above.
    EXPECT_EQ(Text(1, ATTR_NAME_ERASE_STATUS), ATTR_VALUE_ERASE_STATUS_COMPLETED);
    EXPECT_EQ(Text(2, ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ERASE_IN_PROGRESS);
    // The erasing flag still sets the drive status, but with no word in the reply there is no
    // erase status.
    EXPECT_EQ(Text(2, ATTR_NAME_ERASE_STATUS), "-");

    // Without an erasing drive the controller is not asked.
    Load(Disks(2), {LogicalDrive(0, DataDrives(0, 1), Erasing(0x2582, false))});
    const std::vector<std::string> sent = Sent();
    // With no drive erasing, the progress command must not appear among the sent commands at all.
    EXPECT_EQ(std::find(sent.begin(), sent.end(), kEraseProgress), sent.end());
}

TEST_F(LogicalDriveErase, AFailedEraseProgressReadPublishesNothing)
{
    Load(Disks(2), {LogicalDrive(0, DataDrives(0, 1), Erasing(0x2582))});
    // The failure is set after the load, so only the re-enumeration's read of the command fails.
    FailCtrl0Command(kEraseProgress);
    Reenumerate();
    EXPECT_EQ(Text(0, ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ERASE_IN_PROGRESS);
    EXPECT_EQ(Text(0, ATTR_NAME_ERASE_STATUS), "-");
    // Surface analysis pass count is still published. The failed read drops only the erase
    // attributes, not the rest of the drive's read.
    EXPECT_NE(Text(0, ATTR_NAME_SURFACE_ANALYSIS_PASS_COUNT), "-");
}

}  // namespace
