// A SATA solid-state drive's logs behind a CSMI adapter: the logs its
// directory lists, its wear log 0xB6 with the estimate made inline (no
// warnings without an estimate), and what a failed read leaves out.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "extended_info_machine.h"
#include "support/hex_text.h"

namespace {

using namespace drivetest;
using Attributes = std::map<std::string, std::string>;

class SataSsdLogs : public ExtendedInfoMachine {};

const std::string kSupported = "ATTR_VALUE_EXINFO_SUPPORTED_TRUE";
const std::string kNotFull = "ATTR_VALUE_EXINFO_LOG_FULL_FALSE";

Attributes Wear(const std::string& hours, const std::string& utilization, const std::string& full = kNotFull)
{
    return {{ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST, "00 30 b6 "},
            {ATTR_NAME_EXINFO_POWER_ON_HOURS, hours},
            {ATTR_NAME_EXINFO_SSD_UTILIZATION, utilization},
            {ATTR_NAME_EXINFO_LOG_FULL, full},
            {ATTR_NAME_EXINFO_SUPPORTED, kSupported}};
}

Attributes Estimated(Attributes attributes, const std::string& days, bool within56Days, const char* warning)
{
    attributes[ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT] = days;
    attributes[ATTR_NAME_EXINFO_HAS_56DAY_WARNING] =
        within56Days ? "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE" : "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_FALSE";
    attributes[ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING] = warning;
    return attributes;
}

// The drive's wear log with these members.
std::string WearLog(const std::string& members) { return R"("wearLog":{)" + members + "}"; }

// The wear log given as bytes: 300 hours and 12.34 percent used, with these
// two bytes at 28-29.
std::string RawWearLog(uint8_t byte28, uint8_t byte29)
{
    return R"("rawReplies":{"logs":{"B6":")" + testsupport::hexText(WearRecord(512, 300, 1234, byte28, byte29)) +
           R"("}})";
}

TEST_F(SataSsdLogs, TheWearLogGivesTheDrivesWearAndEstimate)
{
    struct Case {
        std::string ata;  // the drive's further "ata" members
        Attributes expected;
    };
    const Attributes rawRecord =
        Estimated(Wear("300", "12.340000"), "88", false, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE);
    const Case cases[] = {
        {WearLog(R"("powerOnHours":20000,"utilization":5000)"),
         Estimated(Wear("20000", "50.000000"), "833", false, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE)},
        {WearLog(R"("powerOnHours":8760,"utilization":9900,"full":true)"),
         Estimated(Wear("8760", "99.000000", "ATTR_VALUE_EXINFO_LOG_FULL_TRUE"), "3", true,
                   ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT)},
        {WearLog(R"("powerOnHours":20000,"utilization":9500)"),
         Estimated(Wear("20000", "95.000000"), "43", true, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT)},
        // Shown as read, estimated as fully used.
        {WearLog(R"("powerOnHours":5000,"utilization":15000)"),
         Estimated(Wear("5000", "150.000000"), "0", true, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT)},
        // No estimate, and no warnings either.
        {WearLog(R"("powerOnHours":5000,"utilization":0)"), Wear("5000", "0.000000")},
        {WearLog(R"("powerOnHours":0,"utilization":5000)"), Wear("0", "50.000000")},
        // Only FFFFh at 28-29 says the log is full: neither byte alone does.
        {RawWearLog(0xFF, 0x00), rawRecord},
        {RawWearLog(0x00, 0xFF), rawRecord},
        {RawWearLog(0xFF, 0xFF), Estimated(Wear("300", "12.340000", "ATTR_VALUE_EXINFO_LOG_FULL_TRUE"), "88", false,
                                           ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ata);
        const DevicePtr drive = CsmiDrive(SataSsd(c.ata));
        ASSERT_TRUE(drive);
        EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_INTERFACE), ATTR_VALUE_INTERFACE_SATA_SSD);
        Read(drive);
        EXPECT_EQ(ExtendedAttributes(drive), c.expected);
        plat::test::resetMachine();
    }
}

TEST_F(SataSsdLogs, ADriveWithoutTheWearLogIsNotSupported)
{
    const DevicePtr drive = CsmiDrive(SataSsd(""));
    ASSERT_TRUE(drive);
    Read(drive);
    EXPECT_EQ(ExtendedAttributes(drive), (Attributes{{ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST, "00 30 "},
                                                     {ATTR_NAME_EXINFO_SUPPORTED, "ATTR_VALUE_EXINFO_SUPPORTED_FALSE"}}));
    EXPECT_EQ(discoverytest::SentTo(kDriveTarget).size(), 1u) << "only the directory is read";
}

TEST_F(SataSsdLogs, AFailedReadLeavesOutWhatDependsOnIt)
{
    // The directory's read failing, then the wear log's.
    const Attributes expected[] = {
        {},
        {{ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST, "00 30 b6 "},
         {ATTR_NAME_EXINFO_SUPPORTED, "ATTR_VALUE_EXINFO_SUPPORTED_FALSE"}},
    };
    for (unsigned nth = 1; nth <= 2; ++nth) {
        const DevicePtr drive = CsmiDrive(SataSsd(R"("wearLog":{"powerOnHours":20000,"utilization":5000})"));
        ASSERT_TRUE(drive);
        // The adapter carries ATA commands to the drive in SCSI ATA PASS-THROUGH.
        discoverytest::FailCommand(kDriveTarget, "ATA PASS-THROUGH(16)", nth);
        Read(drive);
        EXPECT_EQ(ExtendedAttributes(drive), expected[nth - 1]) << "read " << nth << " failing";
        EXPECT_EQ(discoverytest::SentTo(kDriveTarget).size(), nth) << "nothing is retried";
        plat::test::resetMachine();
    }
}

}  // namespace
