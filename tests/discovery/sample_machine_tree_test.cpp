// The sample machine's device tree after one re-enumeration with the
// library's operations registered, through the real transports: every
// device's type, unique id and parent, and the attributes that identify it,
// against a golden listing. The ids are the ones a host keeps between runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing.h"
#include "support/sample_machine.h"
#include "velk/core/Device.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/CommandCache.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;

// The attributes that identify a device of each type; the rest (what the
// read operations publish) is left out so that the listing stays stable.
const char* const kIdentifying[] = {
    ATTR_NAME_CONTROLLER_NAME,
    ATTR_NAME_HBA_NAME,
    ATTR_NAME_DEVICE_ID_HEX,
    ATTR_NAME_SUBSYSTEM_ID_HEX,
    ATTR_NAME_DRIVE_TYPE,
    ATTR_NAME_PORT_NAME,
    ATTR_NAME_SENSOR_LOCATION,
};

// One line a device, children after their parent in the tree's order:
// "type | unique id | parent's unique id | value ...". The root, whose id
// counts the roots a process made, is "root".
void List(const DevicePtr& device, const std::string& id, const std::string& parent, std::vector<std::string>& lines)
{
    std::string line = device->GetAttributeText(ATTR_NAME_TYPE) + " | " + id + " | " + parent;
    for (const char* name : kIdentifying) {
        if (device->HasAttribute(name)) {
            line += " | " + device->GetAttributeText(name);
        }
    }
    lines.push_back(line);
    for (auto it = device->BeginChildren(); it != device->EndChildren(); ++it) {
        List(*it, (*it)->GetUniqueId(), id, lines);
    }
}

class SampleMachineTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(plat::test::loadMachine(testsupport::SampleMachinePath(), &error)) << error;
        Core::SysMod::SetCommandCacheEnabled(false);
        Operations::RegisterOperations();
    }
    void TearDown() override { plat::test::resetMachine(); }
};

// The CISS controller ctrl0 with its named ports, its four temperature
// sensors, its data and spare disks,
// its tape drive and its two arrays (a RAID 1 and a RAID 5 with a spare),
// each with its logical drive, the SIS controller sis0 and the PQI
// controller pqi0 with their name codes, ports and unassigned disks; then
// the CSMI adapter hba0 with its name, the NVMe drive nvme0, the SAS
// adapter sas0, the AHCI adapter ahci0 and the IDE controller's channel of
// ide0. The disks Windows shows are storage volumes
// below their adapters (ctrl0's first logical drive, sas0's system disk,
// ahci0's and the IDE channel's ATA disks), with their partitions.
const std::vector<std::string> kGolden = {
    "ATTR_VALUE_TYPE_MOD_ROOT | root | ",
    "ATTR_VALUE_TYPE_ARRAY_CONTROLLER | AC:2993686580 | root | ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10 | E0A10C10 | E0B10101",
    "ATTR_VALUE_TYPE_PORT | AC:2993686580,Port:0 | AC:2993686580 | 1I",
    "ATTR_VALUE_TYPE_PORT | AC:2993686580,Port:1 | AC:2993686580 | 2I",
    "ATTR_VALUE_TYPE_PORT | AC:2993686580,Port:2 | AC:2993686580 | 1E",
    "ATTR_VALUE_TYPE_SENSOR | AC:2993686580,Sensor:0 | AC:2993686580 | ATTR_VALUE_SENSOR_LOCATION_INLET_AMBIENT",
    "ATTR_VALUE_TYPE_SENSOR | AC:2993686580,Sensor:1 | AC:2993686580 | ATTR_VALUE_SENSOR_LOCATION_ASIC",
    "ATTR_VALUE_TYPE_SENSOR | AC:2993686580,Sensor:2 | AC:2993686580 | ATTR_VALUE_SENSOR_LOCATION_CACHE",
    "ATTR_VALUE_TYPE_SENSOR | AC:2993686580,Sensor:3 | AC:2993686580 | ATTR_VALUE_SENSOR_LOCATION_CAPACITOR",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2993686580,PD:0 | AC:2993686580 | ATTR_VALUE_DRIVE_TYPE_DATA",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2993686580,PD:1 | AC:2993686580 | ATTR_VALUE_DRIVE_TYPE_DATA",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2993686580,PD:4 | AC:2993686580 | ATTR_VALUE_DRIVE_TYPE_DATA",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2993686580,PD:5 | AC:2993686580 | ATTR_VALUE_DRIVE_TYPE_DATA",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2993686580,PD:6 | AC:2993686580 | ATTR_VALUE_DRIVE_TYPE_DATA",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2993686580,PD:7 | AC:2993686580 | ATTR_VALUE_DRIVE_TYPE_SPARE",
    "ATTR_VALUE_TYPE_TAPE_DRIVE | AC:2993686580,TD:2 | AC:2993686580",
    "ATTR_VALUE_TYPE_STORAGE_VOLUME | AC:2993686580,SV:VSN_600508B1001C | AC:2993686580",
    "ATTR_VALUE_TYPE_DISK_EXTENT | AC:2993686580,SV:VSN_600508B1001C,DE:1 | AC:2993686580,SV:VSN_600508B1001C",
    "ATTR_VALUE_TYPE_ARRAY | AC:2993686580,A:0 | AC:2993686580",
    "ATTR_VALUE_TYPE_LOGICAL_DRIVE | AC:2993686580,LD:0 | AC:2993686580,A:0",
    "ATTR_VALUE_TYPE_ARRAY | AC:2993686580,A:1 | AC:2993686580",
    "ATTR_VALUE_TYPE_LOGICAL_DRIVE | AC:2993686580,LD:1 | AC:2993686580,A:1",
    "ATTR_VALUE_TYPE_ARRAY_CONTROLLER | AC:844475403 | root | ATTR_VALUE_CONTROLLER_NAME_MODEL_0C30 | E0A10C30 | E0B10301",
    "ATTR_VALUE_TYPE_PORT | AC:844475403,Port:0 | AC:844475403 | 1I",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:844475403,PD:5 | AC:844475403 | ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
    "ATTR_VALUE_TYPE_ARRAY_CONTROLLER | AC:2777204887 | root | ATTR_VALUE_CONTROLLER_NAME_MODEL_0C20 | E0A10C20 | E0B10201",
    "ATTR_VALUE_TYPE_PORT | AC:2777204887,Port:0 | AC:2777204887 | 1I",
    "ATTR_VALUE_TYPE_PORT | AC:2777204887,Port:1 | AC:2777204887 | 2I",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2777204887,PD:0 | AC:2777204887 | ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
    "ATTR_VALUE_TYPE_HBA | HBA:2405799005 | root | ATTR_VALUE_HBA_NAME_01 | E0A20D10 | E0B20011",
    "ATTR_VALUE_TYPE_HBA | HBA:774406780 | root | E0A30E10 | E0A30E11",
    "ATTR_VALUE_TYPE_HBA | HBA:3690089743 | root | E0A20D20 | E0B20021",
    "ATTR_VALUE_TYPE_STORAGE_VOLUME | HBA:3690089743,SV:5000C5001234ABCD | HBA:3690089743",
    "ATTR_VALUE_TYPE_DISK_EXTENT | HBA:3690089743,SV:5000C5001234ABCD,DE:2 | HBA:3690089743,SV:5000C5001234ABCD",
    "ATTR_VALUE_TYPE_DISK_EXTENT | HBA:3690089743,SV:5000C5001234ABCD,DE:3 | HBA:3690089743,SV:5000C5001234ABCD",
    "ATTR_VALUE_TYPE_HBA | HBA:1153591744 | root | E0A20D30 | E0B20031",
    "ATTR_VALUE_TYPE_STORAGE_VOLUME | HBA:1153591744,SV:VSN_ATA0000001 | HBA:1153591744",
    "ATTR_VALUE_TYPE_HBA | HBA:2397168251:Channel 1 | root | E0A20D40 | E0B20041",
    "ATTR_VALUE_TYPE_STORAGE_VOLUME | HBA:2397168251:Channel 1,SV:VSN_IDE0000001 | HBA:2397168251:Channel 1",
};

TEST_F(SampleMachineTree, EachReenumerationGivesTheGoldenTree)
{
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
    Core::Device::ReenumeratePredicate everything;
    for (int pass = 1; pass <= 2; ++pass) {
        root->Reenumerate(everything);
        std::vector<std::string> lines;
        List(root, "root", "", lines);
        EXPECT_EQ(lines, kGolden) << "re-enumeration " << pass;
    }
}

}  // namespace
