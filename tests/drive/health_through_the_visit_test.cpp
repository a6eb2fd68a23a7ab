// The wear, temperature, security, exposure and MNP figures as one
// re-enumeration leaves them: the physical-drive read runs them by what the
// controller's information read found it supports.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "reported_drive_machine.h"

namespace {

using drivetest::ReportedDisk;

// Drive 0 a solid-state SAS drive, drive 1 a spinning one, both stamped,
// reporting wear figures and a temperature.
const char* const kHealth =
    R"("extendedFlags":["wearInformationValid"],"powerOnHours":2000,"ssdUsage":1000,"temperature":35,)"
    R"("stamped":true,"carrierAuthentication":1,"encrypted":true,"mnpStatistics":{"serviceMinutes":120}})";

class HealthThroughTheVisit : public drivetest::ReportedDrives {
protected:
    // ctrl0 with its sample feature pages, page 6/1 saying whether it reads
    // drives' gas gauges.
    void LoadWithGasGauge(bool supported)
    {
        const std::string pages = std::string(R"([{"page":1,"subpage":1,"data":"04"},{"page":4,"subpage":1,"data":"0102"},)") +
                                  R"({"page":6,"subpage":1,"data":")" + (supported ? "02" : "00") + R"("}])";
        Load({ReportedDisk(0, std::string(R"({"solidState":true,)") + kHealth),
              ReportedDisk(1, std::string("{") + kHealth)},
             {}, {{"featurePages", pages}});
    }
};

TEST_F(HealthThroughTheVisit, GasGaugeOfSolidStateDrivesBehindAControllerThatReadsIt)
{
    LoadWithGasGauge(true);
    ASSERT_TRUE(Controller()->HasAttributeValue(ATTR_NAME_GASGAUGE_SUPPORTED, ATTR_VALUE_GASGAUGE_SUPPORTED_TRUE));
    const std::vector<std::string> names = {ATTR_NAME_EXINFO_SUPPORTED,
                                            ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT,
                                            ATTR_NAME_CURRENT_TEMPERATURE,
                                            ATTR_NAME_MNP_SERVICE_HOURS,
                                            ATTR_NAME_DRIVE_EXPOSED_TO_OS,
                                            ATTR_NAME_CARRIER_AUTHENTICATION_STATUS,
                                            ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE};
    // Neither authentication nor encryption is on at this controller.
    EXPECT_EQ(Texts(Drive(0), names),
              (std::map<std::string, std::string>{
                  {ATTR_NAME_EXINFO_SUPPORTED, "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
                  {ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT, "750"},
                  {ATTR_NAME_CURRENT_TEMPERATURE, "35"},
                  {ATTR_NAME_MNP_SERVICE_HOURS, "2"},
                  {ATTR_NAME_DRIVE_EXPOSED_TO_OS, "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_FALSE"},
                  {ATTR_NAME_CARRIER_AUTHENTICATION_STATUS, ""},
                  {ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE, ""}}));
    // A spinning drive has no gas gauge.
    EXPECT_EQ(Texts(Drive(1), {ATTR_NAME_EXINFO_SUPPORTED, ATTR_NAME_CURRENT_TEMPERATURE}),
              (std::map<std::string, std::string>{{ATTR_NAME_EXINFO_SUPPORTED, ""},
                                                  {ATTR_NAME_CURRENT_TEMPERATURE, "35"}}));
}

TEST_F(HealthThroughTheVisit, NoGasGaugeBehindAControllerThatDoesNotReadIt)
{
    LoadWithGasGauge(false);
    EXPECT_EQ(Texts(Drive(0), {ATTR_NAME_EXINFO_SUPPORTED, ATTR_NAME_MNP_SERVICE_HOURS}),
              (std::map<std::string, std::string>{{ATTR_NAME_EXINFO_SUPPORTED, ""},
                                                  {ATTR_NAME_MNP_SERVICE_HOURS, "2"}}));
}

// A controller with encryption on reports its drives' encryption.
TEST_F(HealthThroughTheVisit, EncryptionOfDrivesBehindAControllerWithEncryptionOn)
{
    Load({ReportedDisk(0, std::string("{") + kHealth)}, {},
         {{"featurePages", R"([{"page":7,"subpage":1,"data":"01"}])"},
          {"flags", R"({"encryptionByte126":1,"encryptionStatus282":1})"}});
    ASSERT_TRUE(Controller()->HasAttributeValue(ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE));
    EXPECT_EQ(Texts(Drive(0), {ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE, ATTR_NAME_ENCRYPTION_DATA_KEYS_VOLATILE}),
              (std::map<std::string, std::string>{
                  {ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE, "ATTR_VALUE_ENCRYPTION_ENCRYPTED_DRIVE_TRUE"},
                  {ATTR_NAME_ENCRYPTION_DATA_KEYS_VOLATILE, "ATTR_VALUE_ENCRYPTION_DATA_KEYS_VOLATILE_FALSE"}}));
}

}  // namespace
