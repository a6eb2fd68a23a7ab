// The sample machine after whole re-enumerations through the real
// transports: the links between its devices and its RAID controller's
// device counts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "association_graph.h"
#include "discovery/adapter_machine.h"
#include "platform/testing.h"
#include "support/sample_machine.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using namespace volumetest;
using DevicePtr = Common::shared_ptr<Core::Device>;

class SampleMachineAssociations : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure here makes gtest skip the test body, so no test runs on a half-loaded
        // machine; the loader's message is streamed into the failure.
        ASSERT_TRUE(plat::test::loadMachine(testsupport::SampleMachinePath(), &error)) << error;
        // Operations are registered after the machine is loaded and before any root exists, so the
        // re-enumerations below have them to run.
        Operations::RegisterOperations();
        // The root starts with no children; the tests see devices only after Reenumerate fills the
        // tree.
        root_ = (new Schema::ModRoot())->GetSharedThis();
    }
    // The machine is reset after each test, so the next test's SetUp loads the sample afresh.
    void TearDown() override { plat::test::resetMachine(); }

    // Each call re-enumerates the whole tree under the same root, so a second call reworks devices
    // found by the first instead of starting from an empty tree.
    void Reenumerate()
    {
        // The default-constructed predicate, named everything, is what the tests rely on to take
        // every device.
        Core::Device::ReenumeratePredicate everything;
        root_->Reenumerate(everything);
    }

    // Looks only at the root's direct children and matches the unique id exactly. When nothing
    // matches it records a non-fatal failure and returns an empty pointer, so callers must check
    // the result before use.
    DevicePtr ctrl0()
    {
        for (auto it = root_->BeginChildren(); it != root_->EndChildren(); ++it) {
            if ((*it)->GetUniqueId() == "AC:2993686580") {
                return *it;
            }
        }
        ADD_FAILURE() << "no ctrl0";
        return DevicePtr();
    }

    DevicePtr root_;
};

// ctrl0's arrays hold their data drives and the second its spare, both
// ways; the RAID 1 logical drive's mirror groups their drive each; the
// logical drive Windows shows and its storage volume each other; port 1I,
// where the box sits, and the box's drives each other. sis0 and pqi0 hold
// their unassigned drives, which their port 1I holds; the disks of the
// plain adapters link their storage volumes.
TEST_F(SampleMachineAssociations, EachReenumerationLinksTheSameDevices)
{
    // Each line is a device's unique id, an association name, then the ids it links, separated by
    // spaces. Links held both ways appear once from each side, for example PD:7 to A:1 and A:1 to
    // PD:7. The order matters, because EXPECT_EQ compares the vectors element by element.
    const std::vector<std::string> golden = {
        "AC:2993686580 ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE AC:2993686580,PD:9 AC:2993686580,PD:10 AC:2993686580,PD:11",
        "AC:2993686580,Port:0 ASSOCIATION_PORT_DEVICE AC:2993686580,PD:0 AC:2993686580,PD:1 AC:2993686580,PD:4 AC:2993686580,PD:5 AC:2993686580,PD:6 AC:2993686580,PD:7 AC:2993686580,PD:9 AC:2993686580,PD:10 AC:2993686580,PD:11",
        "AC:2993686580,PD:0 ASSOCIATION_DATA_DRIVE AC:2993686580,A:0",
        "AC:2993686580,PD:0 ASSOCIATION_PORT_DEVICE AC:2993686580,Port:0",
        "AC:2993686580,PD:1 ASSOCIATION_DATA_DRIVE AC:2993686580,A:0",
        "AC:2993686580,PD:1 ASSOCIATION_PORT_DEVICE AC:2993686580,Port:0",
        "AC:2993686580,PD:4 ASSOCIATION_DATA_DRIVE AC:2993686580,A:1",
        "AC:2993686580,PD:4 ASSOCIATION_PORT_DEVICE AC:2993686580,Port:0",
        "AC:2993686580,PD:5 ASSOCIATION_DATA_DRIVE AC:2993686580,A:1",
        "AC:2993686580,PD:5 ASSOCIATION_PORT_DEVICE AC:2993686580,Port:0",
        "AC:2993686580,PD:6 ASSOCIATION_DATA_DRIVE AC:2993686580,A:1",
        "AC:2993686580,PD:6 ASSOCIATION_PORT_DEVICE AC:2993686580,Port:0",
        "AC:2993686580,PD:7 ASSOCIATION_SPARE_DRIVE AC:2993686580,A:1",
        "AC:2993686580,PD:7 ASSOCIATION_PORT_DEVICE AC:2993686580,Port:0",
        "AC:2993686580,PD:9 ASSOCIATION_PORT_DEVICE AC:2993686580,Port:0",
        "AC:2993686580,PD:10 ASSOCIATION_PORT_DEVICE AC:2993686580,Port:0",
        "AC:2993686580,PD:11 ASSOCIATION_PORT_DEVICE AC:2993686580,Port:0",
        "AC:2993686580,SV:600508B1001C4D2A0102030405060708 ASSOCIATION_STORAGE_VOLUME_DEVICE AC:2993686580,LD:0",
        "AC:2993686580,A:0 ASSOCIATION_DATA_DRIVE AC:2993686580,PD:0 AC:2993686580,PD:1",
        "AC:2993686580,LD:0 ASSOCIATION_STORAGE_VOLUME_DEVICE AC:2993686580,SV:600508B1001C4D2A0102030405060708",
        "AC:2993686580,LD:0,MG:0 ASSOCIATION_DATA_DRIVE AC:2993686580,PD:0",
        "AC:2993686580,LD:0,MG:1 ASSOCIATION_DATA_DRIVE AC:2993686580,PD:1",
        "AC:2993686580,A:1 ASSOCIATION_DATA_DRIVE AC:2993686580,PD:4 AC:2993686580,PD:5 AC:2993686580,PD:6",
        "AC:2993686580,A:1 ASSOCIATION_SPARE_DRIVE AC:2993686580,PD:7",
        "AC:844475403 ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE AC:844475403,PD:5",
        "AC:844475403,Port:0 ASSOCIATION_PORT_DEVICE AC:844475403,PD:5",
        "AC:844475403,PD:5 ASSOCIATION_PORT_DEVICE AC:844475403,Port:0",
        "AC:2777204887 ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE AC:2777204887,PD:0",
        "AC:2777204887,Port:0 ASSOCIATION_PORT_DEVICE AC:2777204887,PD:0",
        "AC:2777204887,PD:0 ASSOCIATION_PORT_DEVICE AC:2777204887,Port:0",
        "AC:1500659906 ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE AC:1500659906,PD:0 AC:1500659906,PD:1 AC:1500659906,PD:2 AC:1500659906,PD:9",
        "NONQJPD:5000C5001234ABCD ASSOCIATION_STORAGE_VOLUME_DEVICE HBA:3690089743,SV:5000C5001234ABCD",
        "NONQJPD:5000C50000000301 ASSOCIATION_STORAGE_VOLUME_DEVICE HBA:3690089743,SV:5000C50000000301",
        "HBA:3690089743,SV:5000C5001234ABCD ASSOCIATION_STORAGE_VOLUME_DEVICE NONQJPD:5000C5001234ABCD",
        "HBA:3690089743,SV:5000C50000000301 ASSOCIATION_STORAGE_VOLUME_DEVICE NONQJPD:5000C50000000301",
        "NONQJPD:5000C5001234ABCE ASSOCIATION_STORAGE_VOLUME_DEVICE HBA:2427930891,SV:5000C5001234ABCE",
        "HBA:2427930891,SV:5000C5001234ABCE ASSOCIATION_STORAGE_VOLUME_DEVICE NONQJPD:5000C5001234ABCE",
        "NONQJPD:ATA0000001 ASSOCIATION_STORAGE_VOLUME_DEVICE HBA:1153591744,SV:VSN_ATA0000001",
        "NONQJPD:ATA0000002 ASSOCIATION_STORAGE_VOLUME_DEVICE HBA:1153591744,SV:VSN_ATA0000002",
        "HBA:1153591744,SV:VSN_ATA0000001 ASSOCIATION_STORAGE_VOLUME_DEVICE NONQJPD:ATA0000001",
        "HBA:1153591744,SV:VSN_ATA0000002 ASSOCIATION_STORAGE_VOLUME_DEVICE NONQJPD:ATA0000002",
        "NONQJPD:IDE0000001 ASSOCIATION_STORAGE_VOLUME_DEVICE HBA:2397168251:Channel 1,SV:VSN_IDE0000001",
        "HBA:2397168251:Channel 1,SV:VSN_IDE0000001 ASSOCIATION_STORAGE_VOLUME_DEVICE NONQJPD:IDE0000001",
    };
    // The same golden list must hold after the first and the second re-enumeration of one root. A
    // second pass that duplicated or dropped a link would fail pass 2 only.
    for (int pass = 1; pass <= 2; ++pass) {
        Reenumerate();
        // The pass number in the message tells which re-enumeration diverged.
        EXPECT_EQ(Associations(root_), golden) << "re-enumeration " << pass;
    }
}

TEST_F(SampleMachineAssociations, TheRaidControllerCarriesItsDeviceCounts)
{
    // The controller is looked up only after the tree is re-enumerated, since the root has no
    // children before that.
    Reenumerate();
    const DevicePtr controller = ctrl0();
    // Stops the test here if the controller was not found, instead of dereferencing an empty
    // pointer below.
    ASSERT_TRUE(controller);
    // The counts agree with the links of the first test. There are 2 arrays, A:0 and A:1. The 5
    // data drives are PD:0 and PD:1 in A:0, plus PD:4, PD:5 and PD:6 in A:1. The single spare is
    // PD:7, and the 3 unassigned drives are PD:9, PD:10 and PD:11. Values are compared as text.
    discoverytest::ExpectAttributes(controller, {
                                                    {ATTR_NAME_ARRAY_COUNT, "2"},
                                                    {ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT, "2"},
                                                    {ATTR_NAME_CACHE_ARRAY_COUNT, "0"},
                                                    {ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT, "0"},
                                                    {ATTR_NAME_ENCRYPTED_DATA_LOGICAL_DRIVE_COUNT, "0"},
                                                    {ATTR_NAME_DATA_PHYSICAL_DRIVE_COUNT, "5"},
                                                    {ATTR_NAME_CACHE_PHYSICAL_DRIVE_COUNT, "0"},
                                                    {ATTR_NAME_SPARE_PHYSICAL_DRIVE_COUNT, "1"},
                                                    {ATTR_NAME_UNASSIGNED_PHYSICAL_DRIVE_COUNT, "3"},
                                                    {ATTR_NAME_HBA_MODE_PHYSICAL_DRIVE_COUNT, "0"},
                                                    {ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT, ""},
                                                    {ATTR_NAME_CACHE_ARRAY_COUNT_ERROR, ""},
                                                    {ATTR_NAME_SSD_CACHING_NOBATTERY_WARNING, ""},
                                                });
}

}  // namespace
