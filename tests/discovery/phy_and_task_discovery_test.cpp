// Phy discovery on the devices of ctrl0 of the sample machine (disks, a
// tape drive, an enclosure processor and an expander with phy tables of
// their own) and task discovery on ctrl0, both run directly on devices of a
// re-enumerated tree, as the component's configuration does not run them.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "raid_machine.h"
#include "velk/core/Filter.h"
#include "velk/operations/discover/DiscoverPhy.h"
#include "velk/operations/discover/DiscoverTasks.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/Expander.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SEP.h"
#include "velk/schema/TapeDrive.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/PhysicalDeviceAddressMap.h"

namespace {

using namespace raidtest;

// A physical device of ctrl0 of the kind, with its phy table.
std::string Device(unsigned number, const std::string& kind, const std::string& phys)
{
    // The number is used three times, in the name, the "number" field and the identity's serial,
    // so number 3 gives "ctrl0dev3" with serial "PHYDEV3" and each device of one load stays
    // distinct.
    const std::string n = std::to_string(number);
    return R"({"name":"ctrl0dev)" + n + R"(","number":)" + n + R"(,"kind":")" + kind + R"(",)" +
           Identity("SIMDEV", "PHYDEV" + n, number) + R"(,"placement":{"phys":)" + phys + "}}";
}

// A phy's description: attached type and index, negotiated, maximum and
// physical link-rate codes.
std::string Phy(int type, int index, int negotiated, int maximum, int physical)
{
    // Every code is printed as a bare JSON number. The first test's Phy(1, 258, 11, 10, 9) expects
    // a negotiated rate of 12.0, a maximum of 6.0 and a physical rate of 3.0 Gbps.
    return R"({"attachedType":)" + std::to_string(type) + R"(,"attachedIndex":)" + std::to_string(index) +
           R"(,"negotiatedRate":)" + std::to_string(negotiated) + R"(,"maximumRate":)" + std::to_string(maximum) +
           R"(,"physicalRate":)" + std::to_string(physical) + "}";
}

// Only these attributes take part in the comparisons of Phys, so any other attribute a phy gets is
// ignored by every test.
const std::vector<const char*> kPhyAttributes = {
    ATTR_NAME_TYPE,
    ATTR_NAME_PHY_NUMBER,
    ATTR_NAME_STATUS,
    ATTR_NAME_NEGOTIATED_LINK_RATE,
    ATTR_NAME_NEGOTIATED_PHYSICAL_LINK_RATE,
    ATTR_NAME_MAXIMUM_LINK_RATE,
    ATTR_NAME_ATTACHED_DEVICE_TYPE,
    ATTR_NAME_ATTACHED_BMIC_INDEX,
};

// Runs phy discovery by hand on devices found below ctrl0, and reads back the phy children it
// publishes.
class PhyDiscovery : public RaidMachine {
protected:
    // The drive of that number below ctrl0 (in a drive cage or not).
    DevicePtr Drive(uint16_t number) { return Below(Controller(), number); }

    // Searches depth first in child order and returns the first drive with that number. It returns
    // null when there is none, which callers catch with ASSERT_TRUE.
    static DevicePtr Below(const DevicePtr& device, uint16_t number)
    {
        for (auto it = device->BeginChildren(); it != device->EndChildren(); ++it) {
            // Cages and other devices fail the cast but are still searched below, which is how a
            // drive inside a drive cage is found.
            const auto* drive = dynamic_cast<const Schema::PhysicalDrive*>(it->get());
            if (drive != nullptr && drive->GetDeviceNumber() == number) {
                return *it;
            }
            // A match deeper in an earlier child wins over a later sibling.
            if (DevicePtr found = Below(*it, number)) {
                return found;
            }
        }
        return DevicePtr();
    }

    // The controller's child that is the same device as `fresh` (one its
    // own discovery found), else `fresh` added to it.
    static DevicePtr InTree(const DevicePtr& controller, DevicePtr fresh)
    {
        // The node already in the tree is returned when there is one, so phys are published on the
        // device the tree holds and not on a copy.
        for (auto it = controller->BeginChildren(); it != controller->EndChildren(); ++it) {
            if (fresh->IsSameDevice(*it)) {
                return *it;
            }
        }
        // Adding can fail, for example for a device the controller refuses. The expectation
        // reports that, but fresh is still returned and used.
        EXPECT_TRUE(controller->AddDevice(fresh));
        return fresh;
    }

    // Runs phy discovery on the device as its own visitor takes it.
    static Core::OperationReturn DiscoverPhys(const DevicePtr& device)
    {
        Operations::DiscoverPhy discovery;
        // The filter is checked first because the visit below goes straight through
        // AcceptOperation. A device the filter would refuse then shows up as a failure here and is
        // not visited silently.
        EXPECT_TRUE(discovery.GetFilter()->Apply(device).available);
        return device->AcceptOperation(discovery);
    }

    // Each phy of the device as its attributes.
    static std::vector<std::map<std::string, std::string>> Phys(const DevicePtr& device)
    {
        std::vector<std::map<std::string, std::string>> phys;
        // One map per phy child, in child order. Tests compare by position, so that order matters.
        for (const DevicePtr& phy : Children(device, ATTR_VALUE_TYPE_PHY)) {
            std::map<std::string, std::string> attributes;
            for (const char* name : kPhyAttributes) {
                // A listed attribute the phy lacks is left out of the map, not stored as empty, so
                // "no link rates" shows as missing keys.
                if (phy->HasAttribute(name)) {
                    attributes[name] = phy->GetAttributeText(name);
                }
            }
            phys.push_back(attributes);
        }
        return phys;
    }
};

TEST_F(PhyDiscovery, EachPhyShowsWhatIsAttachedAndItsLinkRates)
{
    // Attached type 255 on the second phy means nothing is attached, and the expected attributes
    // for it stop at the status.
    Load({Device(0, "scsiDisk", "[" + Phy(1, 258, 11, 10, 9) + "," + Phy(255, 7, 11, 11, 11) + "]")}, {});
    const DevicePtr drive = Drive(0);
    ASSERT_TRUE(drive);
    EXPECT_TRUE(DiscoverPhys(drive).IsSuccess());
    using Attributes = std::map<std::string, std::string>;
    EXPECT_EQ(Phys(drive), (std::vector<Attributes>{
                               {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHY},
                                {ATTR_NAME_PHY_NUMBER, "0"},
                                {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
                                {ATTR_NAME_NEGOTIATED_LINK_RATE, ATTR_VALUE_NEGOTIATED_LINK_RATE_12_0_GBPS},
                                {ATTR_NAME_NEGOTIATED_PHYSICAL_LINK_RATE,
                                 ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_3_0_GBPS},
                                {ATTR_NAME_MAXIMUM_LINK_RATE, ATTR_VALUE_MAXIMUM_LINK_RATE_6_0_GBPS},
                                {ATTR_NAME_ATTACHED_DEVICE_TYPE, "1"},
                                {ATTR_NAME_ATTACHED_BMIC_INDEX, "258"}},
                               // Nothing attached: no link rates.
                               {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHY},
                                {ATTR_NAME_PHY_NUMBER, "1"},
                                {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED}},
                           }));
    // A phy's unique id is its device's id with ",PY:" and the phy number appended; phy 1 ends in
    // ",PY:1".
    EXPECT_EQ(Children(drive, ATTR_VALUE_TYPE_PHY).at(1)->GetUniqueId(), drive->GetUniqueId() + ",PY:1");
}

TEST_F(PhyDiscovery, LinkRateCodesGiveTheirValuesAndEveryOtherCodeUnknown)
{
    struct Case {
        int code;
        const char* negotiated;
        const char* physical;
        const char* maximum;
    };
    // Codes 1, 2, 3, 8 and 11 have named values, and 0, 4, 7 and 12, around and beyond them, must
    // all give unknown. Each code fills all three rate fields of its own phy.
    const Case cases[] = {
        {1, ATTR_VALUE_NEGOTIATED_LINK_RATE_PHY_DISABLED, ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_PHY_DISABLED,
         ATTR_VALUE_MAXIMUM_LINK_RATE_PHY_DISABLED},
        {2, ATTR_VALUE_NEGOTIATED_LINK_RATE_NEGOTIATION_FAILED,
         ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_NEGOTIATION_FAILED, ATTR_VALUE_MAXIMUM_LINK_RATE_NEGOTIATION_FAILED},
        {3, ATTR_VALUE_NEGOTIATED_LINK_RATE_SATA_SPIN_UP_HOLD, ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_SATA_SPIN_UP_HOLD,
         ATTR_VALUE_MAXIMUM_LINK_RATE_SATA_SPIN_UP_HOLD},
        {8, ATTR_VALUE_NEGOTIATED_LINK_RATE_1_5_GBPS, ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_1_5_GBPS,
         ATTR_VALUE_MAXIMUM_LINK_RATE_1_5_GBPS},
        {11, ATTR_VALUE_NEGOTIATED_LINK_RATE_12_0_GBPS, ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_12_0_GBPS,
         ATTR_VALUE_MAXIMUM_LINK_RATE_12_0_GBPS},
        {0, ATTR_VALUE_NEGOTIATED_LINK_RATE_UNKNOWN, ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_UNKNOWN,
         ATTR_VALUE_MAXIMUM_LINK_RATE_UNKNOWN},
        {4, ATTR_VALUE_NEGOTIATED_LINK_RATE_UNKNOWN, ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_UNKNOWN,
         ATTR_VALUE_MAXIMUM_LINK_RATE_UNKNOWN},
        {7, ATTR_VALUE_NEGOTIATED_LINK_RATE_UNKNOWN, ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_UNKNOWN,
         ATTR_VALUE_MAXIMUM_LINK_RATE_UNKNOWN},
        {12, ATTR_VALUE_NEGOTIATED_LINK_RATE_UNKNOWN, ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_UNKNOWN,
         ATTR_VALUE_MAXIMUM_LINK_RATE_UNKNOWN},
    };
    std::string phys;
    for (const Case& c : cases) {
        // The empty check keeps a leading comma out of the array.
        phys += (phys.empty() ? "" : ",") + Phy(2, 0, c.code, c.code, c.code);
    }
    Load({Device(0, "scsiDisk", "[" + phys + "]")}, {});
    const DevicePtr drive = Drive(0);
    ASSERT_TRUE(drive);
    EXPECT_TRUE(DiscoverPhys(drive).IsSuccess());
    const auto found = Phys(drive);
    // The size is asserted so that found[i] below cannot run past the end; there is one phy per
    // case, in order.
    ASSERT_EQ(found.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("code " + std::to_string(cases[i].code));
        EXPECT_EQ(found[i].at(ATTR_NAME_NEGOTIATED_LINK_RATE), cases[i].negotiated);
        EXPECT_EQ(found[i].at(ATTR_NAME_NEGOTIATED_PHYSICAL_LINK_RATE), cases[i].physical);
        EXPECT_EQ(found[i].at(ATTR_NAME_MAXIMUM_LINK_RATE), cases[i].maximum);
    }
}

// Worked: 2287 + 272 = 2559 is the last byte of 2560, so phy 272 is the last that fits. That gives
// 273 phys, and describing 300 still yields only 273.
TEST_F(PhyDiscovery, ThePhyCountIsBoundedByTheIdentifyData)
{
    // The physical link rate of phy i lies at 2287 + i of the 2560 bytes:
    // 273 phys fit.
    struct Case {
        unsigned described;
        std::size_t found;
    };
    const Case cases[] = {{0, 0}, {273, 273}, {300, 273}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.described) + " phys");
        // Each described phy is the same unattached one with zero rates, so only the count varies.
        Load({Device(0, "scsiDisk", List(std::vector<std::string>(c.described, Phy(255, 0, 0, 0, 0))))}, {});
        const DevicePtr drive = Drive(0);
        ASSERT_TRUE(drive);
        // Describing more phys than fit is not an error: the visit succeeds and the extra phys are
        // dropped.
        EXPECT_TRUE(DiscoverPhys(drive).IsSuccess());
        EXPECT_EQ(Children(drive, ATTR_VALUE_TYPE_PHY).size(), c.found);
    }
}

TEST_F(PhyDiscovery, TapeDrivesEnclosureProcessorsAndExpandersHaveTheirPhysToo)
{
    // The phy counts given here (1, 2 and 3) are the counts each case below expects.
    Load({Device(2, "tape", "[" + Phy(1, 0, 10, 10, 10) + "]"),
          Device(3, "enclosure", "[" + Phy(1, 0, 10, 10, 10) + "," + Phy(255, 0, 0, 0, 0) + "]"),
          Device(9, "expander", List(std::vector<std::string>(3, Phy(1, 2, 11, 11, 11))))},
         {});
    DevicePtr controller = Controller();
    Core::SysMod::PhysicalDeviceAddressMap addresses(dynamic_cast<ConcreteSCSIDevice&>(*controller));
    // findByNumber gives the device address by number, and an empty result means the number was
    // not found, which the assertion catches.
    const std::string tape = addresses.findByNumber(2);
    const std::string sep = addresses.findByNumber(3);
    const std::string expander = addresses.findByNumber(9);
    ASSERT_FALSE(tape.empty() || sep.empty() || expander.empty());
    struct Case {
        const char* what;
        DevicePtr device;
        std::size_t phys;
    };
    const Case cases[] = {
        {"tape drive", DevicePtr(new Schema::TapeDrive(tape, 2)), 1},
        {"enclosure processor", DevicePtr(new Schema::SEP(sep, 0, "")), 2},
        {"expander", DevicePtr(new Schema::Expander(expander)), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DevicePtr device = InTree(controller, c.device);
        // Clearing the log first leaves Sent() with only this device's commands, and each must
        // send exactly one identify read.
        plat::test::requestLog().clear();
        EXPECT_TRUE(DiscoverPhys(device).IsSuccess());
        EXPECT_EQ(Children(device, ATTR_VALUE_TYPE_PHY).size(), c.phys);
        EXPECT_EQ(Sent(), (std::vector<std::string>{"BMIC READ 0x15"}));
    }
}

TEST_F(PhyDiscovery, AFailedIdentifyPublishesNoPhyAndFailsTheVisit)
{
    Load({Device(0, "scsiDisk", "[" + Phy(1, 0, 10, 10, 10) + "]")}, {});
    const DevicePtr drive = Drive(0);
    ASSERT_TRUE(drive);
    // The identify read fails before the visit, so the test shows no phy is published from partial
    // data and the visit's status carries the failure.
    FailCtrl0Command("BMIC READ 0x15");
    const Core::OperationReturn result = DiscoverPhys(drive);
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_NE(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_TRUE(Children(drive, ATTR_VALUE_TYPE_PHY).empty());
}

TEST_F(PhyDiscovery, ADeviceWithoutAnArrayControllerAboveIsNotApplicable)
{
    Load({}, {});
    const std::vector<DevicePtr> adapters = Children(root_, ATTR_VALUE_TYPE_HBA);
    ASSERT_FALSE(adapters.empty());
    // The drive is added under an HBA and not under an array controller, so the filter finds no
    // parent controller and refuses with the not-applicable reason.
    const DevicePtr drive(new Schema::PhysicalDrive("", 0, 2));
    ASSERT_TRUE(adapters.front()->AddDevice(drive));
    Operations::DiscoverPhy discovery;
    const Core::FilterReturn answer = discovery.GetFilter()->Apply(drive);
    EXPECT_FALSE(answer.available);
    EXPECT_EQ(answer.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    EXPECT_EQ(answer.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON_COMMENT),
              "Parent controller not found - probably an HBA.");
}

// Runs task discovery directly on ctrl0 after a fresh load whose settings set the surface
// activity.
class TaskDiscovery : public RaidMachine {
protected:
    // ctrl0 with the surface-scan activity its surface status reports,
    // its task found afresh.
    DevicePtr SurfaceScan(int activity, const char* failing = nullptr)
    {
        // Each call reloads the machine, so every case starts from a new ctrl0 with only its own
        // activity value.
        Load({}, {}, {{"settings", R"({"surfaceDelay":)" + std::to_string(activity) + "}"}});
        // The failure is set after loading and before the visit, so only the discovery's reads see
        // it.
        if (failing != nullptr) {
            FailCtrl0Command(failing);
        }
        DevicePtr controller = Controller();
        plat::test::requestLog().clear();
        Operations::DiscoverTasks discovery;
        EXPECT_TRUE(discovery.visit(dynamic_cast<Schema::ArrayController&>(*controller)).IsSuccess());
        const std::vector<DevicePtr> tasks = Children(controller, ATTR_VALUE_TYPE_TASK);
        // Null unless there is exactly one task; a duplicate task therefore also fails the
        // caller's ASSERT_TRUE.
        return tasks.size() == 1 ? tasks.front() : DevicePtr();
    }
};

TEST_F(TaskDiscovery, TheSurfaceScanRunsWhileTheControllerReportsActivity)
{
    struct Case {
        int activity;
        const char* status;
    };
    // A bit in the low byte alone (0x0001) and a bit in the high byte alone (0x0100) both count as
    // activity, while 0 means stopped.
    const Case cases[] = {
        {0x0001, ATTR_VALUE_TASK_STATUS_RUNNING},
        {0x0100, ATTR_VALUE_TASK_STATUS_RUNNING},
        {0, ATTR_VALUE_TASK_STATUS_STOPPED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity);
        const DevicePtr task = SurfaceScan(c.activity);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->GetAttributeText(ATTR_NAME_TASK_NAME), "SurfaceScan");
        EXPECT_EQ(task->GetAttributeText(ATTR_NAME_TASK_TYPE), ATTR_VALUE_TASK_TYPE_SURFACE_SCAN);
        EXPECT_EQ(task->GetAttributeText(ATTR_NAME_TASK_STATUS), c.status);
        // The task's unique id is the controller's id with ",Task:SurfaceScan" appended.
        EXPECT_EQ(task->GetUniqueId(), Controller()->GetUniqueId() + ",Task:SurfaceScan");
    }
}

TEST_F(TaskDiscovery, AnUnreadableSurfaceStatusLeavesTheTaskWithoutStatus)
{
    // Failing the surface-status read still yields a successful visit and the task. Only its
    // status attribute is missing.
    const DevicePtr task = SurfaceScan(1, "BMIC READ 0x70");
    ASSERT_TRUE(task);
    EXPECT_EQ(task->GetAttributeText(ATTR_NAME_TASK_NAME), "SurfaceScan");
    EXPECT_FALSE(task->HasAttribute(ATTR_NAME_TASK_STATUS));
}

}  // namespace
