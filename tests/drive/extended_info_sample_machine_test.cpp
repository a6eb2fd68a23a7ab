// The example machine after a re-enumeration with the library's operations
// registered and the component's pairs enabled: the SAS and SATA
// solid-state drives behind its CSMI adapter and its NVMe drive carry the
// wear their logs give, and the NVMe drive falls back to its SCSI
// translation when GET LOG PAGE fails.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "extended_info_machine.h"
#include "platform/testing.h"
#include "sim/faults.h"
#include "support/enabled_sample_machine.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Pair.h"

namespace {

using drivetest::DevicePtr;
using drivetest::ExtendedAttributes;
using drivetest::Held;

constexpr char kSasSsd[] = "NONQJPD:5000C500000000A1";
constexpr char kSataSsd[] = "NONQJPD:5000C500000000E1";
constexpr char kNvme[] = "NONQJPD:S4EWNX0N123456";
constexpr char kSasDisk[] = "NONQJPD:5000C500000000B1";
const std::string kSupported = "ATTR_VALUE_EXINFO_SUPPORTED_TRUE";

class SampleMachineExtendedInfo : public testsupport::EnabledSampleMachine {
protected:
    std::map<std::string, std::string> Of(const std::string& id)
    {
        Core::DeviceFinder finder(root_);
        finder.AddAttribute(
            Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id)));
        const DevicePtr drive = finder.Find(2);
        EXPECT_TRUE(drive) << id;
        return drive ? ExtendedAttributes(drive) : std::map<std::string, std::string>();
    }
};

TEST_F(SampleMachineExtendedInfo, TheSolidStateDrivesOutsideTheControllersCarryTheirWear)
{
    Reenumerate();
    struct Case {
        const char* id;
        const char* hours;
        const char* utilization;
    };
    for (const Case& c : {Case{kSasSsd, "8760", "12.500000"}, Case{kSataSsd, "4380", "3.100000"},
                          Case{kNvme, "12345", "3"}}) {
        const std::map<std::string, std::string> held = Of(c.id);
        EXPECT_EQ(Held(held, ATTR_NAME_EXINFO_SUPPORTED), kSupported)
            << c.id;
        EXPECT_EQ(Held(held, ATTR_NAME_EXINFO_POWER_ON_HOURS), c.hours) << c.id;
        EXPECT_EQ(Held(held, ATTR_NAME_EXINFO_SSD_UTILIZATION), c.utilization) << c.id;
    }
    const std::map<std::string, std::string> sas = Of(kSasSsd);
    EXPECT_EQ(Held(sas, ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST), "00 02 0d 2f 36 ");
    EXPECT_EQ(Held(sas, ATTR_NAME_EXINFO_POWER_CYCLES), "412");
    EXPECT_EQ(Of(kSasDisk).count(ATTR_NAME_EXINFO_SUPPORTED), 0u) << "a spinning disk is not read";
}

TEST_F(SampleMachineExtendedInfo, TheNvmeDriveFallsBackToItsScsiTranslation)
{
    sim::Fault fault;
    fault.match.command = "NVME GET LOG PAGE";
    fault.action.kind = sim::FaultAction::Kind::SystemError;
    fault.action.error = 31;
    plat::test::faults().add(fault);
    Reenumerate();
    const std::map<std::string, std::string> held = Of(kNvme);
    EXPECT_EQ(Held(held, ATTR_NAME_EXINFO_SUPPORTED), "ATTR_VALUE_EXINFO_SUPPORTED_FALSE");
    EXPECT_EQ(Held(held, ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST), "00 0d 2f ");
    EXPECT_EQ(Held(held, ATTR_NAME_CURRENT_TEMPERATURE), "45");
    EXPECT_EQ(held.count(ATTR_NAME_EXINFO_POWER_ON_HOURS), 0u);
}

}  // namespace
