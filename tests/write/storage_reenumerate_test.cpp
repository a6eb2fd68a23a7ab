// Re-enumeration of ctrl0's subtree on demand: the whole subtree, its
// logical side only (a logical drive deleted on the running controller is
// removed, the physical drives stay the same devices, no remote volume is
// looked for) or the controller and its storage enclosures; a failed
// enclosure discovery; the controller-status filter and the offered types.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controller_flash_machine.h"
#include "discovery/capability_text.h"
#include "discovery/raid_machine.h"
#include "sim/scsi_disk.h"
#include "velk/core/Filter.h"
#include "velk/operations/write/WriteStorageReenumerate.h"

namespace {

using namespace flashtest;
using namespace raidtest;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

constexpr const char* kIdentifyController = "BMIC READ 0x11";
constexpr const char* kSenseBusParameters = "BMIC READ 0x65";
constexpr const char* kReportPhysicalLuns = "REPORT PHYSICAL LUNS";

const std::vector<std::string> kDisks = {Disk(0), Disk(1), Disk(2), Disk(3)};

std::string Data(const std::string& drives) { return R"({"data":)" + drives + "}"; }

class StorageReenumerate : public RaidMachine {
protected:
    // Performs the operation on ctrl0 as a caller does.
    Core::OperationReturn Perform(const Arguments& arguments)
    {
        const Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteStorageReenumerate());
        AddArguments(*operation, arguments);
        return Controller()->PerformOperation(operation);
    }

    static std::string Status(const Core::OperationReturn& result)
    {
        return result.GetAttributeText(ATTR_NAME_STATUS);
    }

    std::vector<DevicePtr> PhysicalDrives() { return Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE); }

    // ctrl0's physical drive objects, to tell a drive kept from one found again.
    std::vector<const Core::Device*> DriveObjects()
    {
        std::vector<const Core::Device*> objects;
        for (const DevicePtr& drive : PhysicalDrives()) {
            objects.push_back(drive.get());
        }
        return objects;
    }

    // The device objects, to tell a device kept from one found again.
    static std::vector<const Core::Device*> Objects(const std::vector<DevicePtr>& devices)
    {
        std::vector<const Core::Device*> objects;
        for (const DevicePtr& device : devices) {
            objects.push_back(device.get());
        }
        return objects;
    }

    // ctrl0's children other than its arrays.
    std::vector<const Core::Device*> OtherChildren()
    {
        std::vector<const Core::Device*> children;
        for (auto it = Controller()->BeginChildren(); it != Controller()->EndChildren(); ++it) {
            if (!(*it)->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) children.push_back(it->get());
        }
        return children;
    }

    std::size_t LogicalDrives()
    {
        std::size_t count = 0;
        for (const DevicePtr& array : Children(Controller(), ATTR_VALUE_TYPE_ARRAY)) {
            count += Children(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE).size();
        }
        return count;
    }
};

// Every command a logical run sends, with how often: the controller's reads
// of its own information, the array discovery (the logical LUN report, each
// logical drive's status and configuration, the members' identities) and the
// reads of the two arrays and their logical drives. No other discovery of the
// controller adds its reads.
const std::map<std::string, unsigned> kLogicalRun = {
    {"RESCAN BUS", 1},     {"REPORT LOGICAL LUNS", 2}, {"BMIC READ 0x10", 2}, {"BMIC READ 0x11", 3},
    {"BMIC READ 0x12", 7}, {"BMIC READ 0x15", 8},      {"BMIC READ 0x50", 12}, {"BMIC READ 0x59", 1},
    {"BMIC READ 0x61", 2}, {"BMIC READ 0x64", 1},      {"BMIC READ 0x66", 1}, {"BMIC READ 0x70", 3},
    {"BMIC READ 0x72", 1}, {"BMIC READ 0x80", 2},      {"BMIC READ 0xC1", 3},
};

std::map<std::string, unsigned> Counted(const std::vector<std::string>& commands)
{
    std::map<std::string, unsigned> counted;
    for (const std::string& command : commands) {
        ++counted[command];
    }
    return counted;
}

// Logical drive 1, which shares its array with logical drive 0, is deleted
// on the running controller; every type but the physical one reads the change
// and keeps the physical drives. The logical type runs only the array
// discovery on the controller: neither the physical drives (REPORT PHYSICAL
// LUNS) nor the enclosures (SENSE BUS PARAMETERS) nor the ports are looked
// for.
TEST_F(StorageReenumerate, AVanishedLogicalDriveIsRemovedAndThePhysicalDrivesStay)
{
    struct Case {
        const char* what;
        Arguments arguments;
        bool logicalOnly;
    };
    const std::vector<Case> cases = {
        {"no argument", {}, false},
        {"the default", {{ATTR_NAME_REENUMERATE_TYPE, ATTR_VALUE_REENUMERATE_TYPE_DEFAULT}}, false},
        {"a misspelt type", {{ATTR_NAME_REENUMERATE_TYPE, "ATTR_VALUE_REENUMERATE_TYPE_LOGICALS"}}, false},
        {"logical", {{ATTR_NAME_REENUMERATE_TYPE, ATTR_VALUE_REENUMERATE_TYPE_LOGICAL}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A box that holds none of the drives, so that an enclosure
        // discovery has something to ask for.
        Load(kDisks, {LogicalDrive(0, Data("[0,1]")), LogicalDrive(1, Data("[0,1]")), LogicalDrive(2, Data("[2,3]"))},
             {{"boxes", R"([{"index":2,"product":"SIMBOX","connector":"1E"}])"}});
        ASSERT_EQ(Arrays(), (std::vector<std::string>{"{0,1} / {0,1}", "{2} / {2,3}"}));
        const std::vector<const Core::Device*> drives = DriveObjects();
        ASSERT_EQ(drives.size(), 4u);

        ASSERT_TRUE(SimulatedCtrl0()->removeLogical(1));
        EXPECT_EQ(SimulatedCtrl0()->logicalNumbers(), (std::vector<uint16_t>{0, 2}));
        plat::test::requestLog().clear();
        EXPECT_EQ(Status(Perform(c.arguments)), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(Records(kReportPhysicalLuns).empty(), c.logicalOnly);
        EXPECT_EQ(Records(kSenseBusParameters).empty(), c.logicalOnly);
        if (c.logicalOnly) {
            EXPECT_EQ(Counted(Sent()), kLogicalRun);
        }

        EXPECT_EQ(Arrays(), (std::vector<std::string>{"{0} / {0,1}", "{2} / {2,3}"}));
        EXPECT_EQ(LogicalDrives(), 2u);
        // The same drive objects: none was removed and found again.
        EXPECT_EQ(DriveObjects(), drives);
        plat::test::resetMachine();
    }
}

// Logical drive 1 has an array to itself. Deleted on the running controller,
// it goes with its emptied array; the other arrays, their logical drives and
// every other device below the controller stay the same objects.
TEST_F(StorageReenumerate, ALogicalDriveDeletedFromItsOwnArrayTakesTheArrayAlong)
{
    for (const char* type : {ATTR_VALUE_REENUMERATE_TYPE_LOGICAL, ATTR_VALUE_REENUMERATE_TYPE_DEFAULT}) {
        SCOPED_TRACE(type);
        Load(kDisks, {LogicalDrive(0, Data("[0]")), LogicalDrive(1, Data("[1]")), LogicalDrive(2, Data("[2,3]"))});
        ASSERT_EQ(Arrays(), (std::vector<std::string>{"{0} / {0}", "{1} / {1}", "{2} / {2,3}"}));
        const std::vector<DevicePtr> arrays = Children(Controller(), ATTR_VALUE_TYPE_ARRAY);
        const std::vector<const Core::Device*> others = OtherChildren();
        ASSERT_FALSE(others.empty());
        const DevicePtr deleted = Children(arrays.at(1), ATTR_VALUE_TYPE_LOGICAL_DRIVE).at(0);
        const DevicePtr kept = Children(arrays.at(2), ATTR_VALUE_TYPE_LOGICAL_DRIVE).at(0);

        ASSERT_TRUE(SimulatedCtrl0()->removeLogical(1));
        EXPECT_EQ(Status(Perform({{ATTR_NAME_REENUMERATE_TYPE, type}})), ATTR_VALUE_STATUS_SUCCESS);

        EXPECT_EQ(Arrays(), (std::vector<std::string>{"{0} / {0}", "{2} / {2,3}"}));
        EXPECT_FALSE(deleted->IsPresent());
        EXPECT_FALSE(arrays[1]->IsPresent());
        EXPECT_EQ(Objects(Children(Controller(), ATTR_VALUE_TYPE_ARRAY)), Objects({arrays[0], arrays[2]}));
        EXPECT_EQ(Objects(Children(arrays[2], ATTR_VALUE_TYPE_LOGICAL_DRIVE)), Objects({kept}));
        EXPECT_EQ(OtherChildren(), others);
        plat::test::resetMachine();
    }
}

// ctrl0 presents a logical device of an external array (volume 5) besides
// its logical drive, and the running controller gains a second one (volume
// 6, in box 4). The whole subtree's re-enumeration publishes it as a remote
// volume; the logical one runs only the array discovery on the controller,
// so the controller's remote volumes stay as they were.
TEST_F(StorageReenumerate, OnlyAWholeReenumerationLooksForRemoteVolumes)
{
    const std::string volume5 = "RV:600143800ABCDEF00000000000000005,V:5";
    const std::string volume6 = "RV:600143800ABCDEF00000000000000006,V:6";
    struct Case {
        const char* type;
        std::vector<std::string> volumes;
    };
    const Case cases[] = {
        {ATTR_VALUE_REENUMERATE_TYPE_LOGICAL, {volume5}},
        {ATTR_VALUE_REENUMERATE_TYPE_DEFAULT, {volume5, volume6}},
    };
    const auto remoteVolumes = [this] {
        std::vector<std::string> ids;
        for (const DevicePtr& volume : Children(Controller(), ATTR_VALUE_TYPE_REMOTE_VOLUME)) {
            ids.push_back(volume->GetUniqueId());
        }
        return ids;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Load({Disk(0), Disk(1)},
             {LogicalDrive(0, Data("[0,1]")),
              R"({"name":"ctrl0rv5","number":5,"identifier":"600143800ABCDEF00000000000000005","external":true,)"
              R"("boxIndex":3,)" + Identity("REMOTE VOLUME", "RV5", 0x205) + R"(,"members":{},"configuration":{}})"});
        ASSERT_EQ(remoteVolumes(), std::vector<std::string>{volume5});

        sim::ScsiDiskSettings disk;
        disk.identity.product = "REMOTE VOLUME";
        SimulatedCtrl0()->addLogical(6, {0x60, 0x01, 0x43, 0x80, 0x0A, 0xBC, 0xDE, 0xF0, 0, 0, 0, 0, 0, 0, 0, 6},
                                     std::make_shared<sim::ScsiDisk>("ctrl0rv6", disk), true, 4);
        EXPECT_EQ(Status(Perform({{ATTR_NAME_REENUMERATE_TYPE, c.type}})), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(remoteVolumes(), c.volumes);
        plat::test::resetMachine();
    }
}

class PhysicalReenumerate : public StorageReenumerate {
protected:
    void SetUp() override
    {
        Load({Placed(0, 1), Placed(1, 2)},
             {}, {{"boxes", List({R"({"index":1,"connector":"1I","bays":8})", R"({"index":2,"connector":"2I","bays":4})"})}});
    }

    // A disk of ctrl0 in the box of that index.
    static std::string Placed(unsigned number, unsigned box)
    {
        const std::string n = std::to_string(number);
        return R"({"name":"ctrl0disk)" + n + R"(","number":)" + n + R"(,"kind":"scsiDisk",)" +
               Identity("SIMSAS 1200", "BOXDISK" + n, number) + R"(,"placement":{"boxIndex":)" +
               std::to_string(box) + "}}";
    }

    static const Arguments& Physical()
    {
        static const Arguments arguments = {{ATTR_NAME_REENUMERATE_TYPE, ATTR_VALUE_REENUMERATE_TYPE_PHYSICAL}};
        return arguments;
    }
};

TEST_F(PhysicalReenumerate, TheControllerIsReadAndItsEnclosuresDiscoveredAgain)
{
    const std::vector<const Core::Device*> drives = DriveObjects();
    plat::test::requestLog().clear();
    EXPECT_EQ(Status(Perform(Physical())), ATTR_VALUE_STATUS_SUCCESS);
    // The enclosure discovery reads the boxes (and identifies the drives it
    // finds in them); no physical drive is replaced.
    EXPECT_FALSE(Records(kSenseBusParameters).empty());
    EXPECT_EQ(DriveObjects(), drives);
}

TEST_F(PhysicalReenumerate, AFailedEnclosureDiscoveryFailsAndNoEnclosureIsReadAgain)
{
    // The discovery's identify is the last one before its first box read.
    plat::test::requestLog().clear();
    ASSERT_EQ(Status(Perform(Physical())), ATTR_VALUE_STATUS_SUCCESS);
    const auto& entries = plat::test::requestLog().entries();
    const auto firstBoxRead = std::find_if(entries.begin(), entries.end(), [](const sim::RequestRecord& record) {
        return record.command == kSenseBusParameters;
    });
    const auto discoveryIdentify =
        static_cast<unsigned>(std::count_if(entries.begin(), firstBoxRead, [](const sim::RequestRecord& record) {
            return record.command == kIdentifyController;
        }));
    ASSERT_GT(discoveryIdentify, 0u);

    FailCtrl0Command(kIdentifyController, discoveryIdentify);
    plat::test::requestLog().clear();
    EXPECT_EQ(Status(Perform(Physical())), ATTR_VALUE_STATUS_FAILURE);
    EXPECT_TRUE(Records(kSenseBusParameters).empty());
}

TEST_F(StorageReenumerate, AControllerWhoseStatusIsNotOkIsRefusedWithItsDevices)
{
    Load({Disk(0)}, {});
    const DevicePtr drive = PhysicalDrives().at(0);
    Operations::WriteStorageReenumerate operation;
    EXPECT_TRUE(Core::ApplyFilter(operation.GetFilter(), Controller()).available);

    Controller()->AddAttribute(Attribute(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_OK));
    for (const DevicePtr& device : {Controller(), drive}) {
        const Core::FilterReturn verdict = Core::ApplyFilter(operation.GetFilter(), device);
        EXPECT_FALSE(verdict.available);
        EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON),
                  ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK);
    }
}

TEST_F(StorageReenumerate, TheControllerIsOfferedEveryTypeAnotherDeviceTheDefaultAlone)
{
    Load({Disk(0)}, {});
    Operations::WriteStorageReenumerate operation;
    EXPECT_EQ(discoverytest::CapabilityText(*operation.GetCapability(Controller())),
              std::vector<std::string>{"ATTR_NAME_REENUMERATE_TYPE: ATTR_VALUE_REENUMERATE_TYPE_DEFAULT+default "
                                       "ATTR_VALUE_REENUMERATE_TYPE_LOGICAL ATTR_VALUE_REENUMERATE_TYPE_PHYSICAL"});
    EXPECT_EQ(discoverytest::CapabilityText(*operation.GetCapability(PhysicalDrives().at(0))),
              std::vector<std::string>{"ATTR_NAME_REENUMERATE_TYPE: ATTR_VALUE_REENUMERATE_TYPE_DEFAULT+default"});
}

}  // namespace
