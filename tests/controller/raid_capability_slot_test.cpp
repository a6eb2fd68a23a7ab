// The information read's capability slot: the RAID-level tree for a RAID
// controller that reports RAID features, an empty root for a controller in
// a non-RAID mode and for a drive, an array and a logical drive below a
// controller that gets its levels.

#include <gtest/gtest.h>

#include <string>

#include "controller_machines.h"
#include "identify_controller.h"
#include "support/enabled_sample_machine.h"
#include "velk/core/Capability.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/ReadArrayControllerInfo.h"

namespace {

using CapabilityPtr = Common::shared_ptr<Core::Capability>;
using DevicePtr = Common::shared_ptr<Core::Device>;

class RaidCapabilitySlot : public identifytest::IdentifiedController {};

std::size_t ChildCount(const CapabilityPtr& node)
{
    std::size_t count = 0;
    for (auto child = node->BeginChildren(); child != node->EndChildren(); ++child) ++count;
    return count;
}

TEST_F(RaidCapabilitySlot, OnlyARaidControllerGetsTheRaidLevels)
{
    struct Case {
        const char* what;
        bool hbaMode;
        bool levels;
    };
    const Case cases[] = {
        {"a RAID controller", false, true},
        {"a controller in HBA mode", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CissControllerSettings settings;
        if (c.hbaMode) settings.controllerMode = controllertest::kHbaMode;
        identifytest::ControllerRead read = Read(settings);
        Schema::ArrayController::SetRaidSupportFlags(*read.controller, read.identify, read.featurePages,
                                                     read.pagesAvailable);
        ASSERT_EQ(read.controller->AreRaidFeaturesReported(), !c.hbaMode);
        Operations::ReadArrayControllerInfo operation;
        const CapabilityPtr root = operation.GetCapability(read.controller);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->GetName(), ATTR_NAME_CAPABILITY);
        ASSERT_EQ(ChildCount(root), c.levels ? 1u : 0u);
        if (c.levels) {
            // RAID 0, 1, 10 and 5 of a controller that names no family.
            EXPECT_EQ(ChildCount(*root->BeginChildren()), 4u);
        }
    }
}

class DiscoveredRaidCapabilitySlot : public testsupport::EnabledSampleMachine {
protected:
    // The first device at or below the start, depth-first, whose attribute
    // has the value.
    static DevicePtr First(const DevicePtr& start, const char* name, const std::string& value)
    {
        constexpr int kDownwards = 2;
        Core::DeviceFinder finder(start);
        finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(name, value));
        return finder.Find(kDownwards);
    }
};

// On the discovered sample machine, ctrl0 (feature pages, a RAID 5 volume)
// gets its RAID levels; its first drive, array and logical drive, whose
// controller it is, each get the empty root.
TEST_F(DiscoveredRaidCapabilitySlot, ADeviceBelowTheControllerGetsTheEmptyRoot)
{
    Reenumerate();
    const DevicePtr ctrl0 = First(root_, ATTR_NAME_CONTROLLER_NAME, "ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10");
    ASSERT_TRUE(ctrl0);
    Operations::ReadArrayControllerInfo operation;
    const CapabilityPtr levels = operation.GetCapability(ctrl0);
    ASSERT_TRUE(levels);
    ASSERT_EQ(ChildCount(levels), 1u);
    EXPECT_GT(ChildCount(*levels->BeginChildren()), 0u);

    for (const char* type : {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, ATTR_VALUE_TYPE_ARRAY, ATTR_VALUE_TYPE_LOGICAL_DRIVE}) {
        SCOPED_TRACE(type);
        const DevicePtr device = First(ctrl0, ATTR_NAME_TYPE, type);
        ASSERT_TRUE(device);
        ASSERT_EQ(Operations::FindParentController(device).get(), ctrl0.get());
        const CapabilityPtr root = operation.GetCapability(device);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->GetName(), ATTR_NAME_CAPABILITY);
        EXPECT_EQ(ChildCount(root), 0u);
    }
}

}  // namespace
