// An NVMe drive's SMART / health log read with GET LOG PAGE: its status,
// critical warnings, temperature, wear and the trip or estimate; and, when
// GET LOG PAGE fails, the pages and temperature its SCSI translation gives
// through LOG SENSE.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "extended_info_machine.h"

namespace {

using namespace drivetest;
using Attributes = std::map<std::string, std::string>;

class NvmeHealthLog : public ExtendedInfoMachine {
protected:
    // The NVMe drive of these health and namespace log-page members.
    DevicePtr Drive(const std::string& health, const std::string& logPages = "")
    {
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Load({NvmeDrive(health, logPages)});
        return OnlyDrive();
    }
};

std::string Flag(const std::string& name, bool value)
{
    return "ATTR_VALUE_" + name.substr(std::string("ATTR_NAME_").size()) + (value ? "_TRUE" : "_FALSE");
}

// What a read of the log shows: warnings by bit, the drive's status, its
// temperature ("" for none) and wear, and the estimate unless tripped.
Attributes HealthRead(unsigned warning, const std::string& celsius, const std::string& used, const std::string& hours,
                      bool tripped)
{
    const char* const flags[] = {
        ATTR_NAME_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD, ATTR_NAME_WARNING_TEMPERATURE_EXCEEDED_CRITICAL_THRESHOLD,
        ATTR_NAME_WARNING_DEVICE_RELIABILITY_DEGRADED, ATTR_NAME_WARNING_MEDIA_IN_READ_ONLY_MODE,
        ATTR_NAME_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED};
    Attributes a = {
        {ATTR_NAME_EXINFO_SUPPORTED, "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
        {ATTR_NAME_STATUS, (warning & 0x0F) != 0 ? ATTR_VALUE_STATUS_PREDICTIVE_FAILURE : ATTR_VALUE_STATUS_OK},
        {ATTR_NAME_EXINFO_SSD_UTILIZATION, used},
        {ATTR_NAME_EXINFO_POWER_ON_HOURS, hours},
        {ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT, Flag(ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT, tripped)},
    };
    for (unsigned bit = 0; bit < 5; ++bit) {
        a[flags[bit]] = Flag(flags[bit], (warning >> bit & 1) != 0);
    }
    if (!celsius.empty()) {
        a[ATTR_NAME_CURRENT_TEMPERATURE] = celsius;
    }
    return a;
}

Attributes Estimated(Attributes a, const std::string& days, bool within56Days, const char* warning)
{
    a[ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT] = days;
    a[ATTR_NAME_EXINFO_HAS_56DAY_WARNING] = Flag(ATTR_NAME_EXINFO_HAS_56DAY_WARNING, within56Days);
    a[ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING] = warning;
    return a;
}

TEST_F(NvmeHealthLog, TheLogGivesStatusWarningsTemperatureAndWear)
{
    const char* const kNone = ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE;
    const char* const kTwo = ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT;
    struct Case {
        std::string health;
        Attributes expected;
    };
    const Case cases[] = {
        {R"("temperatureKelvin":311,"percentageUsed":3,"powerOnHours":10000)",
         Estimated(HealthRead(0, "38", "3", "10000", false), "13472", false, kNone)},
        {R"("criticalWarning":4,"percentageUsed":100,"powerOnHours":10000)",
         HealthRead(4, "37", "100", "10000", true)},
        {R"("criticalWarning":4,"percentageUsed":99,"powerOnHours":10000)",
         Estimated(HealthRead(4, "37", "99", "10000", false), "4", true, kTwo)},
        {R"("criticalWarning":16,"percentageUsed":3,"powerOnHours":10000)",
         Estimated(HealthRead(16, "37", "3", "10000", false), "13472", false, kNone)},
        {R"("criticalWarning":2,"percentageUsed":3,"powerOnHours":10000)",
         Estimated(HealthRead(2, "37", "3", "10000", false), "13472", false, kNone)},
        // Spare below its threshold, then media read-only, each alone.
        {R"("criticalWarning":1,"percentageUsed":3,"powerOnHours":10000)",
         Estimated(HealthRead(1, "37", "3", "10000", false), "13472", false, kNone)},
        {R"("criticalWarning":8,"percentageUsed":3,"powerOnHours":10000)",
         Estimated(HealthRead(8, "37", "3", "10000", false), "13472", false, kNone)},
        // Beyond the rated endurance without degraded reliability: no trip,
        // the estimate counts the drive as fully used.
        {R"("percentageUsed":255,"powerOnHours":10000)",
         Estimated(HealthRead(0, "37", "255", "10000", false), "0", true, kTwo)},
        // No hours yet: the warnings keep their defaults.
        {R"("percentageUsed":3,"powerOnHours":0)",
         [] {
             Attributes a = HealthRead(0, "37", "3", "0", false);
             a[ATTR_NAME_EXINFO_HAS_56DAY_WARNING] = "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_FALSE";
             a[ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING] = ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE;
             return a;
         }()},
        {R"("powerOnHours":18446744073709551615,"percentageUsed":1)",
         Estimated(HealthRead(0, "37", "1", "18446744073709551615", false), "18446744073709551615", false, kNone)},
        // At or below freezing no temperature is published, never a
        // reading wrapped round to tens of thousands of degrees.
        {R"("temperatureKelvin":273,"percentageUsed":3,"powerOnHours":10000)",
         Estimated(HealthRead(0, "", "3", "10000", false), "13472", false, kNone)},
        {R"("temperatureKelvin":272,"percentageUsed":3,"powerOnHours":10000)",
         Estimated(HealthRead(0, "", "3", "10000", false), "13472", false, kNone)},
    };
    for (const Case& c : cases) {
        const DevicePtr drive = Drive(c.health);
        ASSERT_TRUE(drive) << c.health;
        Read(drive);
        EXPECT_EQ(ExtendedAttributes(drive), c.expected) << c.health;
        EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_INTERFACE), ATTR_VALUE_INTERFACE_NVME);
        EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_PROTOCOL), ATTR_VALUE_PROTOCOL_NVME);
        EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_MEDIA_TYPE), ATTR_VALUE_MEDIA_TYPE_SSD);
        plat::test::resetMachine();
    }
}

// GET LOG PAGE failing: the SCSI translation's pages (page control 01b)
// and the temperature of its informational exceptions page, nothing else.
TEST_F(NvmeHealthLog, WithoutTheLogTheScsiRouteGivesPagesAndTemperature)
{
    struct Case {
        std::string logPages;
        unsigned failedLogSense;  // 0: none
        Attributes added;
        std::vector<uint8_t> pageBytesSent;
    };
    const char* const kList = ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST;
    const Case cases[] = {
        {R"("pages":["00","0D","2F"],"temperature":30)", 0,
         {{kList, "00 0d 2f "}, {ATTR_NAME_CURRENT_TEMPERATURE, "30"}}, {0x40, 0x6F}},
        {R"("pages":["00","0D","2F"],"temperature":255)", 0, {{kList, "00 0d 2f "}}, {0x40, 0x6F}},
        {R"("pages":["00","0D","2F"],"temperature":0)", 0, {{kList, "00 0d 2f "}}, {0x40, 0x6F}},
        {R"("pages":["00","0D"],"temperature":30)", 0, {{kList, "00 0d "}}, {0x40}},
        {R"("temperature":30)", 2, {{kList, "00 2f "}}, {0x40, 0x6F}},
        {R"("temperature":30)", 1, {}, {0x40}},
    };
    for (const Case& c : cases) {
        const DevicePtr drive = Drive(R"("percentageUsed":3,"powerOnHours":10000)", c.logPages);
        ASSERT_TRUE(drive) << c.logPages;
        Attributes expected = ExtendedAttributes(drive);
        expected[ATTR_NAME_EXINFO_SUPPORTED] = "ATTR_VALUE_EXINFO_SUPPORTED_FALSE";
        expected.insert(c.added.begin(), c.added.end());
        discoverytest::FailCommand("", "NVME GET LOG PAGE");
        if (c.failedLogSense != 0) {
            discoverytest::FailCommand("", "LOG SENSE", c.failedLogSense);
        }
        Read(drive);
        EXPECT_EQ(ExtendedAttributes(drive), expected) << c.logPages;
        std::vector<uint8_t> pageBytes;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            if (record.command == "LOG SENSE") {
                pageBytes.push_back(record.cdb.at(2));
                EXPECT_EQ(record.timeoutSeconds, 15u) << "each read waits 15 seconds";
            }
        }
        EXPECT_EQ(pageBytes, c.pageBytesSent) << c.logPages;
        plat::test::resetMachine();
    }
}

}  // namespace
