// A drive's gas gauge (wear) figures and temperatures as its controller's
// identify reply gives them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reported_drive_machine.h"
#include "velk/operations/identity/ControllerProductCodes.h"

namespace {

using drivetest::ReportedDisk;
using Operations::ReadPhysicalDriveInfo;

const std::vector<std::string> kGasGauge = {
    ATTR_NAME_EXINFO_SUPPORTED,
    ATTR_NAME_EXINFO_POWER_ON_HOURS,
    ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT,
    ATTR_NAME_EXINFO_SSD_UTILIZATION,
    ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT,
    ATTR_NAME_EXINFO_HAS_56DAY_WARNING,
    ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING,
    ATTR_NAME_EXINFO_LOG_FULL,
};

const std::vector<std::string> kTemperatures = {
    ATTR_NAME_CURRENT_TEMPERATURE, ATTR_NAME_TEMPERATURE_THRESHOLD, ATTR_NAME_MAXIMUM_TEMPERATURE};

struct GasGaugeCase {
    const char* what;
    const char* report;
    // Supported, hours, trip, utilization, remaining days, 56-day warning,
    // utilization warning, log full; empty: not published.
    std::vector<std::string> expected;
};

class WearAndTemperature : public drivetest::ReportedDrives {};

TEST_F(WearAndTemperature, GasGaugeFromTheIdentifyReply)
{
    const GasGaugeCase cases[] = {
        {"10 % used in 2000 hours: 750 days left",
         R"({"extendedFlags":["wearInformationValid"],"powerOnHours":2000,"ssdUsage":1000})",
         {"ATTR_VALUE_EXINFO_SUPPORTED_TRUE", "2000", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE",
          "10.000000", "750", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_FALSE",
          ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE, "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"}},
        {"96 % used in 1000 hours: one day left, both warnings",
         R"({"extendedFlags":["wearInformationValid"],"powerOnHours":1000,"ssdUsage":9600})",
         {"ATTR_VALUE_EXINFO_SUPPORTED_TRUE", "1000", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE",
          "96.000000", "1", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE",
          ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT, "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"}},
        {"usage past 100 % counts as worn out; its text stays as reported",
         R"({"extendedFlags":["wearInformationValid"],"powerOnHours":10,"ssdUsage":32767})",
         {"ATTR_VALUE_EXINFO_SUPPORTED_TRUE", "10", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE",
          "327.670000", "0", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE",
          ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT, "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"}},
        {"a full log with nothing used: no estimate",
         R"({"extendedFlags":["wearInformationValid"],"powerOnHours":500,"wearLogFull":true})",
         {"ATTR_VALUE_EXINFO_SUPPORTED_TRUE", "500", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE",
          "0.000000", "", "", "", "ATTR_VALUE_EXINFO_LOG_FULL_TRUE"}},
        {"a tripped wear-out alarm: no estimate",
         R"({"extendedFlags":["wearInformationValid","wearOutTrip"],"powerOnHours":100,"ssdUsage":5000})",
         {"ATTR_VALUE_EXINFO_SUPPORTED_TRUE", "100", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE",
          "50.000000", "", "", "", "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"}},
        {"no power-on hours yet: no estimate",
         R"({"extendedFlags":["wearInformationValid"],"ssdUsage":100})",
         {"ATTR_VALUE_EXINFO_SUPPORTED_TRUE", "0", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE",
          "1.000000", "", "", "", "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"}},
        {"extended information not valid: only that is said",
         R"({"extendedFlags":["wearOutTrip"],"powerOnHours":100,"ssdUsage":5000,"wearLogFull":true})",
         {"ATTR_VALUE_EXINFO_SUPPORTED_FALSE", "", "", "", "", "", "", ""}},
    };
    std::vector<std::string> disks;
    for (unsigned i = 0; i < std::size(cases); ++i) disks.push_back(ReportedDisk(i, cases[i].report));
    Load(disks, {});

    for (unsigned i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        std::map<std::string, std::string> expected;
        for (std::size_t k = 0; k < kGasGauge.size(); ++k) expected[kGasGauge[k]] = cases[i].expected[k];
        EXPECT_EQ(AfterStep(i, &ReadPhysicalDriveInfo::PublishGasGauge, kGasGauge), expected);
    }
}

struct TemperatureCase {
    const char* what;
    const char* report;
    std::vector<std::string> expected;  // current, threshold, maximum; empty: not published
};

const TemperatureCase kTemperatureCases[] = {
    {"all three reported", R"({"temperature":41,"temperatureThreshold":60,"maximumTemperature":55})",
     {"41", "60", "55"}},
    {"a current temperature of 0xFF is not known", R"({"temperature":255,"temperatureThreshold":60})",
     {"", "60", ""}},
    {"zero is not reported", R"({"maximumTemperature":70})", {"", "", "70"}},
};

std::vector<std::string> TemperatureDisks()
{
    std::vector<std::string> disks;
    for (unsigned i = 0; i < std::size(kTemperatureCases); ++i) {
        disks.push_back(ReportedDisk(i, kTemperatureCases[i].report));
    }
    return disks;
}

TEST_F(WearAndTemperature, TemperaturesFromTheIdentifyReply)
{
    Load(TemperatureDisks(), {});
    for (unsigned i = 0; i < std::size(kTemperatureCases); ++i) {
        SCOPED_TRACE(kTemperatureCases[i].what);
        const std::vector<std::string>& e = kTemperatureCases[i].expected;
        EXPECT_EQ(AfterStep(i, &ReadPhysicalDriveInfo::PublishTemperatures, kTemperatures),
                  (std::map<std::string, std::string>{{ATTR_NAME_CURRENT_TEMPERATURE, e[0]},
                                                      {ATTR_NAME_TEMPERATURE_THRESHOLD, e[1]},
                                                      {ATTR_NAME_MAXIMUM_TEMPERATURE, e[2]}}));
    }
}

// The controller's vendor id is read as it reports it, blank-padded.
TEST_F(WearAndTemperature, NoMaximumTemperatureBehindTheVendorThatDoesNotReportIt)
{
    Load(TemperatureDisks(), {}, {{"information", R"({"vendorId":"Cisco"})"}});
    ASSERT_EQ(Controller()->GetAttributeText(ATTR_NAME_CONTROLLER_VENDOR_ID), "Cisco   ");
    EXPECT_EQ(AfterStep(0, &ReadPhysicalDriveInfo::PublishTemperatures, kTemperatures),
              (std::map<std::string, std::string>{{ATTR_NAME_CURRENT_TEMPERATURE, "41"},
                                                  {ATTR_NAME_TEMPERATURE_THRESHOLD, "60"},
                                                  {ATTR_NAME_MAXIMUM_TEMPERATURE, ""}}));
}

}  // namespace
