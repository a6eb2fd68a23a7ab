// The extended drive information of solid-state drives behind a RAID
// controller, read when a caller performs the operation on such a drive:
// LOG SENSE and READ LOG EXT go to the drive through its controller, past
// the command cache.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "discovery/raid_machine.h"
#include "extended_info_machine.h"
#include "sim/scsi_logical_unit.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/system/CommandCache.h"

namespace {

using Attributes = std::map<std::string, std::string>;
using raidtest::DevicePtr;

class RaidDriveExtendedInfo : public raidtest::RaidMachine {
protected:
    // ctrl0's physical drive of that number, read as a drive of that
    // interface, and what the read left on it.
    Attributes ReadAs(unsigned number, const char* interfaceText)
    {
        for (const DevicePtr& drive : Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
            auto& physical = dynamic_cast<Schema::PhysicalDrive&>(*drive);
            if (drive->GetUniqueId().find("PD:" + std::to_string(number)) == std::string::npos) {
                continue;
            }
            physical.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
                ATTR_NAME_INTERFACE, Core::AttributeValue(interfaceText)));
            plat::test::requestLog().clear();
            Operations::ReadExtendedInfo read;
            EXPECT_TRUE(read.visit(physical).IsSuccess());
            return drivetest::ExtendedAttributes(drive);
        }
        ADD_FAILURE() << "no physical drive " << number;
        return {};
    }
};

const std::string kSsd = R"({"name":"ctrl0disk0","number":0,"kind":"scsiDisk",)" +
                         raidtest::Identity("SIMSSD 800", "RAIDSSD0", 0) +
                         R"(,"logPages":{"wear":{"powerOnHours":300,"utilization":1234}}})";
const std::string kSataSsd =
    R"({"name":"ctrl0sata1","number":1,"kind":"sataDisk","ata":{"model":"SIMATA SSD 960GB","serial":"RAIDSATA1",)"
    R"("firmware":"SF01","worldWideName":"5002538E40A1B2C3","solidState":true,)"
    R"("wearLog":{"powerOnHours":20000,"utilization":5000}}})";

TEST_F(RaidDriveExtendedInfo, TheControllerCarriesTheLogReadsToItsDrives)
{
    Load({kSsd, kSataSsd}, {});
    const Attributes sas = ReadAs(0, ATTR_VALUE_INTERFACE_SAS_SSD);
    EXPECT_EQ(drivetest::Held(sas, ATTR_NAME_EXINFO_SUPPORTED), "ATTR_VALUE_EXINFO_SUPPORTED_TRUE");
    EXPECT_EQ(drivetest::Held(sas, ATTR_NAME_EXINFO_POWER_ON_HOURS), "300");
    EXPECT_EQ(drivetest::Held(sas, ATTR_NAME_EXINFO_SSD_UTILIZATION), "12.340000");

    const Attributes sata = ReadAs(1, ATTR_VALUE_INTERFACE_SATA_SSD);
    EXPECT_EQ(drivetest::Held(sata, ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST), "00 30 b6 ");
    EXPECT_EQ(drivetest::Held(sata, ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT), "833");
}

// Behind a controller only the SAS and SATA solid-state drives are read;
// an NVMe interface has no reader there.
TEST_F(RaidDriveExtendedInfo, OtherInterfacesAreNotRead)
{
    Load({kSsd}, {});
    for (const char* interfaceText : {ATTR_VALUE_INTERFACE_NVME, ATTR_VALUE_INTERFACE_SAS}) {
        EXPECT_EQ(ReadAs(0, interfaceText).count(ATTR_NAME_EXINFO_SUPPORTED), 0u) << interfaceText;
        EXPECT_TRUE(plat::test::requestLog().entries().empty()) << interfaceText;
    }
}

// With the command cache on, each read of the log pages goes past it to the
// drive: a read after the drive's wear page changed shows the change.
class CachedRaidDriveExtendedInfo : public RaidDriveExtendedInfo {
protected:
    CachedRaidDriveExtendedInfo() { commandCache_ = true; }

    // The LOG SENSE commands the drive was sent since the last read began.
    static unsigned LogSenses()
    {
        unsigned count = 0;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            count += record.command == "LOG SENSE" ? 1 : 0;
        }
        return count;
    }
};

TEST_F(CachedRaidDriveExtendedInfo, EachReadAsksTheDrivePastTheCommandCache)
{
    Load({kSsd}, {});
    const DevicePtr controller = Controller();
    ASSERT_TRUE(controller);
    ASSERT_TRUE(Core::SysMod::IsDeviceCacheEnabled(
        dynamic_cast<Schema::ArrayController&>(*controller).GetDeviceAddress()));
    EXPECT_EQ(drivetest::Held(ReadAs(0, ATTR_VALUE_INTERFACE_SAS_SSD), ATTR_NAME_EXINFO_POWER_ON_HOURS), "300");
    EXPECT_EQ(LogSenses(), 4u);

    // The drive has run another hour.
    sim::scsi::RawReplies later;
    later.logPages[0x36] = drivetest::WearPage(301, 1234, 0, 0);
    ASSERT_TRUE(plat::test::setPhysicalRawReplies("\\\\.\\Scsi1:", 0, later));
    EXPECT_EQ(drivetest::Held(ReadAs(0, ATTR_VALUE_INTERFACE_SAS_SSD), ATTR_NAME_EXINFO_POWER_ON_HOURS), "301");
    EXPECT_EQ(LogSenses(), 4u);
}

}  // namespace
