// The sample machine's device tree after one re-enumeration with the
// library's operations registered, through the real transports: every
// device's type, unique id and parent, and the attributes that identify it,
// against a golden listing. The ids are the ones a host keeps between runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "sim/request_log.h"
#include "support/sample_machine.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Pair.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/operations/RegistrationLists.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/StorageEnclosure.h"
#include "velk/system/CommandCache.h"
#include "velk/system/DeviceAddress.h"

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
        // The pairs the component enables at start-up, among them the
        // enclosure processors and expanders of storage enclosures.
        for (const Operations::EnablePair& pair : Operations::EnableList()) {
            Core::OperationRegistry::EnableOperation(pair.typeName, pair.operationName);
        }
    }
    void TearDown() override { plat::test::resetMachine(); }
};

// The CISS controller ctrl0 with its named ports, its four temperature
// sensors and its one box, an enclosure whose cage holds its data and
// spare disks and its tape drive, with the box's enclosure processor and
// expander, and its two arrays (a RAID 1 and a RAID 5 with a spare), each
// with its logical drive (the RAID 1's with its two mirror groups); the CISS
// controller ctrl1 with its backplane box, whose cage holds its unassigned
// disks, and its external SES enclosure, whose cage holds a disk and which
// holds its enclosure processor; the SIS
// controller sis0 and the PQI controller pqi0 with their name codes, ports
// and unassigned disks (sis0 also with its expander, in no box); then the CSMI adapter hba0
// with its name and the enclosure of its expander, which holds its
// processor and the drive behind the expander while the SAS and SATA solid-state drives on the adapter's own
// phys stay on the adapter, all named by their WWIDs, the NVMe drive nvme0
// (its two namespaces one drive, named by its serial number, and two
// storage volumes named by the namespaces' EUI-64s), the SAS adapter sas0,
// the SAS adapter sas1 whose subsystem ids are 0 (the library keeps its
// disk; the component hides it), the AHCI adapter
// ahci0 and the IDE controller's channel of ide0 with their drives. The
// disks Windows shows are storage volumes below their adapters (ctrl0's
// first logical drive, sas0's system disk, ahci0's and the IDE channel's
// ATA disks), with their partitions.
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
    "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE | AC:2993686580,SE:CTRL0BOX000110 | AC:2993686580",
    "ATTR_VALUE_TYPE_DRIVE_CAGE | AC:2993686580,DC:101I | AC:2993686580,SE:CTRL0BOX000110",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2993686580,PD:0 | AC:2993686580,DC:101I | ATTR_VALUE_DRIVE_TYPE_DATA",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2993686580,PD:1 | AC:2993686580,DC:101I | ATTR_VALUE_DRIVE_TYPE_DATA",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2993686580,PD:4 | AC:2993686580,DC:101I | ATTR_VALUE_DRIVE_TYPE_DATA",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2993686580,PD:5 | AC:2993686580,DC:101I | ATTR_VALUE_DRIVE_TYPE_DATA",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2993686580,PD:6 | AC:2993686580,DC:101I | ATTR_VALUE_DRIVE_TYPE_DATA",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2993686580,PD:7 | AC:2993686580,DC:101I | ATTR_VALUE_DRIVE_TYPE_SPARE",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2993686580,PD:9 | AC:2993686580,DC:101I | ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2993686580,PD:10 | AC:2993686580,DC:101I | ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2993686580,PD:11 | AC:2993686580,DC:101I | ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
    "ATTR_VALUE_TYPE_TAPE_DRIVE | AC:2993686580,TD:2 | AC:2993686580,DC:101I",
    "ATTR_VALUE_TYPE_SEP | AC:2993686580,S:3 | AC:2993686580,SE:CTRL0BOX000110",
    "ATTR_VALUE_TYPE_EXPANDER | AC:2993686580,E:8 | AC:2993686580,SE:CTRL0BOX000110",
    "ATTR_VALUE_TYPE_STORAGE_VOLUME | AC:2993686580,SV:600508B1001C4D2A0102030405060708 | AC:2993686580",
    "ATTR_VALUE_TYPE_DISK_EXTENT | AC:2993686580,SV:600508B1001C4D2A0102030405060708,DE:1 | AC:2993686580,SV:600508B1001C4D2A0102030405060708",
    "ATTR_VALUE_TYPE_ARRAY | AC:2993686580,A:0 | AC:2993686580",
    "ATTR_VALUE_TYPE_LOGICAL_DRIVE | AC:2993686580,LD:0 | AC:2993686580,A:0",
    "ATTR_VALUE_TYPE_MIRROR_GROUP | AC:2993686580,LD:0,MG:0 | AC:2993686580,LD:0",
    "ATTR_VALUE_TYPE_MIRROR_GROUP | AC:2993686580,LD:0,MG:1 | AC:2993686580,LD:0",
    "ATTR_VALUE_TYPE_ARRAY | AC:2993686580,A:1 | AC:2993686580",
    "ATTR_VALUE_TYPE_LOGICAL_DRIVE | AC:2993686580,LD:1 | AC:2993686580,A:1",
    "ATTR_VALUE_TYPE_ARRAY_CONTROLLER | AC:844475403 | root | ATTR_VALUE_CONTROLLER_NAME_MODEL_0C30 | E0A10C30 | E0B10301",
    "ATTR_VALUE_TYPE_PORT | AC:844475403,Port:0 | AC:844475403 | 1I",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:844475403,PD:5 | AC:844475403 | ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
    "ATTR_VALUE_TYPE_EXPANDER | AC:844475403,E:6 | AC:844475403",
    "ATTR_VALUE_TYPE_ARRAY_CONTROLLER | AC:2777204887 | root | ATTR_VALUE_CONTROLLER_NAME_MODEL_0C20 | E0A10C20 | E0B10201",
    "ATTR_VALUE_TYPE_PORT | AC:2777204887,Port:0 | AC:2777204887 | 1I",
    "ATTR_VALUE_TYPE_PORT | AC:2777204887,Port:1 | AC:2777204887 | 2I",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:2777204887,PD:0 | AC:2777204887 | ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
    "ATTR_VALUE_TYPE_ARRAY_CONTROLLER | AC:1500659906 | root | ATTR_VALUE_CONTROLLER_NAME_TOSKARY_02 | E0A10C11 | E0B10111",
    "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE | AC:1500659906,SE:CTRL1BKPL000110 | AC:1500659906",
    "ATTR_VALUE_TYPE_DRIVE_CAGE | AC:1500659906,DC:101I | AC:1500659906,SE:CTRL1BKPL000110",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:1500659906,PD:0 | AC:1500659906,DC:101I | ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:1500659906,PD:1 | AC:1500659906,DC:101I | ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:1500659906,PD:2 | AC:1500659906,DC:101I | ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
    "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE | AC:1500659906,SE:CTRL1JBOD000120 | AC:1500659906",
    "ATTR_VALUE_TYPE_DRIVE_CAGE | AC:1500659906,DC:201E | AC:1500659906,SE:CTRL1JBOD000120",
    "ATTR_VALUE_TYPE_PHYSICAL_DRIVE | AC:1500659906,PD:9 | AC:1500659906,DC:201E | ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
    "ATTR_VALUE_TYPE_SEP | AC:1500659906,S:8 | AC:1500659906,SE:CTRL1JBOD000120",
    "ATTR_VALUE_TYPE_HBA | HBA:2405799005 | root | ATTR_VALUE_HBA_NAME_01 | E0A20D10 | E0B20011",
    "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE | HBA:2405799005,SE:500605B0000000FE | HBA:2405799005",
    "ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE | NONQJPD:5000C500000000B1 | HBA:2405799005,SE:500605B0000000FE",
    "ATTR_VALUE_TYPE_SEP | HBA:2405799005,S:500605B0000000FE | HBA:2405799005,SE:500605B0000000FE",
    "ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE | NONQJPD:5000C500000000A1 | HBA:2405799005",
    "ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE | NONQJPD:5000C500000000E1 | HBA:2405799005",
    "ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE | NONQJPD:5000C500000000E2 | HBA:2405799005",
    "ATTR_VALUE_TYPE_HBA | HBA:774406780 | root | E0A30E10 | E0A30E11",
    "ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE | NONQJPD:S4EWNX0N123456 | HBA:774406780",
    "ATTR_VALUE_TYPE_STORAGE_VOLUME | HBA:774406780,SV:002538A000000001 | HBA:774406780",
    "ATTR_VALUE_TYPE_STORAGE_VOLUME | HBA:774406780,SV:002538A000000002 | HBA:774406780",
    "ATTR_VALUE_TYPE_HBA | HBA:3690089743 | root | E0A20D20 | E0B20021",
    "ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE | NONQJPD:5000C5001234ABCD | HBA:3690089743",
    "ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE | NONQJPD:5000C50000000301 | HBA:3690089743",
    "ATTR_VALUE_TYPE_STORAGE_VOLUME | HBA:3690089743,SV:5000C5001234ABCD | HBA:3690089743",
    "ATTR_VALUE_TYPE_DISK_EXTENT | HBA:3690089743,SV:5000C5001234ABCD,DE:2 | HBA:3690089743,SV:5000C5001234ABCD",
    "ATTR_VALUE_TYPE_DISK_EXTENT | HBA:3690089743,SV:5000C5001234ABCD,DE:3 | HBA:3690089743,SV:5000C5001234ABCD",
    "ATTR_VALUE_TYPE_STORAGE_VOLUME | HBA:3690089743,SV:5000C50000000301 | HBA:3690089743",
    "ATTR_VALUE_TYPE_HBA | HBA:2427930891 | root | E0A20D50 | 00000000",
    "ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE | NONQJPD:5000C5001234ABCE | HBA:2427930891",
    "ATTR_VALUE_TYPE_STORAGE_VOLUME | HBA:2427930891,SV:5000C5001234ABCE | HBA:2427930891",
    "ATTR_VALUE_TYPE_HBA | HBA:1153591744 | root | E0A20D30 | E0B20031",
    "ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE | NONQJPD:ATA0000001 | HBA:1153591744",
    "ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE | NONQJPD:ATA0000002 | HBA:1153591744",
    "ATTR_VALUE_TYPE_STORAGE_VOLUME | HBA:1153591744,SV:VSN_ATA0000001 | HBA:1153591744",
    "ATTR_VALUE_TYPE_STORAGE_VOLUME | HBA:1153591744,SV:VSN_ATA0000002 | HBA:1153591744",
    "ATTR_VALUE_TYPE_HBA | HBA:2397168251:Channel 1 | root | E0A20D40 | E0B20041",
    "ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE | NONQJPD:IDE0000001 | HBA:2397168251:Channel 1",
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

// The device of that unique id in the tree below the root.
DevicePtr Find(const DevicePtr& root, const std::string& id)
{
    Core::DeviceFinder finder(root);
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id)));
    return finder.Find(2);
}

// ctrl0's box is an enclosure of a known model with its processor's
// identity; hba0's enclosure holds its processor and the drive behind its
// expander; ctrl1's backplane reports its PIC and its SES enclosure lies
// outside the server.
TEST_F(SampleMachineTree, TheEnclosuresCarryTheirBoxAndProcessor)
{
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);

    const DevicePtr box = Find(root, "AC:2993686580,SE:CTRL0BOX000110");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetAttributeText(ATTR_NAME_BOX_INDEX), "1");
    EXPECT_EQ(box->GetAttributeText(ATTR_NAME_PRODUCT_ID), "SIMSEP 12G      ");
    EXPECT_EQ(box->GetAttributeText(ATTR_NAME_MARKETING_NAME), "Simulated 12G Drive Enclosure");
    EXPECT_EQ(box->GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_OK);
    EXPECT_EQ(box->GetAttributeText(ATTR_NAME_PORT), "1I");

    const DevicePtr enclosure = Find(root, "HBA:2405799005,SE:500605B0000000FE");
    ASSERT_TRUE(enclosure);
    const auto& held = dynamic_cast<Schema::StorageEnclosure&>(*enclosure);
    ASSERT_TRUE(held.GetSEP());
    EXPECT_EQ(held.GetSEP()->GetAttributeText(ATTR_NAME_WWID), "500605B0000000FE");
    EXPECT_EQ(enclosure->GetAttributeText(ATTR_NAME_MARKETING_NAME), "Simulated SAS Backplane");
    std::vector<std::string> drives;
    for (const std::string& address : held.GetDriveAddresses()) {
        drives.push_back(Core::SysMod::GetProtocolAddressTail(address));
    }
    EXPECT_EQ(drives, std::vector<std::string>{"5000C500000000B1"});

    // ctrl1's backplane reports its PIC; its SES enclosure lies outside.
    const DevicePtr backplane = Find(root, "AC:1500659906,SE:CTRL1BKPL000110");
    ASSERT_TRUE(backplane);
    EXPECT_EQ(backplane->GetAttributeText(ATTR_NAME_BACKPLANE_PIC_PRESENT), ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE);
    EXPECT_EQ(backplane->GetAttributeText(ATTR_NAME_BACKPLANE_PIC_PRODUCT_NAME), "SIMBP PIC 4SFF");
    EXPECT_EQ(backplane->GetAttributeText(ATTR_NAME_BACKPLANE_PIC_APPLICATION_FW_VERSION), "12");
    EXPECT_EQ(backplane->GetAttributeText(ATTR_NAME_MARKETING_NAME), "Simulated SAS Backplane");
    const DevicePtr external = Find(root, "AC:1500659906,SE:CTRL1JBOD000120");
    ASSERT_TRUE(external);
    EXPECT_EQ(external->GetAttributeText(ATTR_NAME_LOCATION), ATTR_VALUE_LOCATION_EXTERNAL);
    EXPECT_EQ(external->GetAttributeText(ATTR_NAME_BACKPLANE_PIC_PRESENT), ATTR_VALUE_BACKPLANE_PIC_PRESENT_FALSE);
    EXPECT_EQ(external->GetAttributeText(ATTR_NAME_MARKETING_NAME), "Simulated 2U 24-Bay External Enclosure");
}

// The enclosure processors that the discovery on storage enclosures (a pair
// the component enables at start-up) publishes: ctrl0's, listed in its box's
// special entries, with its identity, place and component versions, ctrl1's
// in its SES enclosure, whose version its SES diagnostic pages give, and the
// one hba0's enclosure holds.
TEST_F(SampleMachineTree, EachEnclosureHoldsItsProcessor)
{
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);

    std::vector<std::string> lines;
    for (const char* id : {"AC:2993686580,SE:CTRL0BOX000110", "AC:1500659906,SE:CTRL1JBOD000120",
                           "HBA:2405799005,SE:500605B0000000FE"}) {
        const DevicePtr enclosure = Find(root, id);
        ASSERT_TRUE(enclosure) << id;
        for (auto it = enclosure->BeginChildren(); it != enclosure->EndChildren(); ++it) {
            if ((*it)->GetAttributeText(ATTR_NAME_TYPE) != ATTR_VALUE_TYPE_SEP) {
                continue;
            }
            std::string line = (*it)->GetUniqueId();
            for (const char* name : {ATTR_NAME_PRODUCT_ID, ATTR_NAME_PORT, ATTR_NAME_BOX, ATTR_NAME_SEP_VERSION,
                                     ATTR_NAME_MARKETING_NAME}) {
                line += " | " + ((*it)->HasAttribute(name) ? (*it)->GetAttributeText(name) : std::string("-"));
            }
            lines.push_back(line);
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "AC:2993686580,S:3 | SIMSEP 12G       | 1I | 1 | (1) 0100 | Simulated 12G Enclosure Processor",
                         "AC:1500659906,S:8 | SIMJBOD 2U24     | 1E | 2 | (1) 0100 | Simulated 2U 24-Bay Enclosure "
                         "Processor",
                         "HBA:2405799005,S:500605B0000000FE | SIMBKPL          | 1 | 1 | - | -",
                     }));
}

// The expander that the discovery on storage enclosures (a pair the
// component enables at start-up) publishes in ctrl0's box: the one its box
// lists, with its port, expander product id and WWID.
TEST_F(SampleMachineTree, CtrlZerosBoxHoldsItsExpander)
{
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);

    const DevicePtr enclosure = Find(root, "AC:2993686580,SE:CTRL0BOX000110");
    ASSERT_TRUE(enclosure);
    std::vector<std::string> lines;
    for (auto it = enclosure->BeginChildren(); it != enclosure->EndChildren(); ++it) {
        if ((*it)->GetAttributeText(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_EXPANDER) {
            lines.push_back((*it)->GetUniqueId() + " | " + (*it)->GetAttributeText(ATTR_NAME_PORT) + " | " +
                            (*it)->GetAttributeText(ATTR_NAME_PRODUCT_ID) + " | " +
                            (*it)->GetAttributeText(ATTR_NAME_WWID));
        }
    }
    EXPECT_EQ(lines, std::vector<std::string>{"AC:2993686580,E:8 | 1I | SIMEXP 12G       | 5000C500000000F1"});
}

// sis0's expander, which the controller lists under device number 6 and
// puts in no box, with its SAS address as WWID; and neither sis0 nor pqi0,
// whose controllers have no box, is asked for the bus parameters of one.
TEST_F(SampleMachineTree, TheControllersWithoutBoxesHoldTheirExpanderAndAreAskedForNoBox)
{
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
    Core::Device::ReenumeratePredicate everything;
    plat::test::requestLog().clear();
    root->Reenumerate(everything);

    const DevicePtr expander = Find(root, "AC:844475403,E:6");
    ASSERT_TRUE(expander);
    EXPECT_EQ(expander->GetAttributeText(ATTR_NAME_WWID), "500605B0000001FF");
    std::vector<std::string> asked;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.command == "BMIC READ 0x65") {
            asked.push_back(record.target.substr(0, record.target.find('/')));
        }
    }
    EXPECT_GT(std::count(asked.begin(), asked.end(), "ctrl0"), 0);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "pqi0"), 0);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "sis0"), 0);
}

}  // namespace
