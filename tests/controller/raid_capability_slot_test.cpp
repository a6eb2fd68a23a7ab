// The information read's capability slot: the RAID-level tree for a RAID
// controller that reports RAID features, an empty root for a controller in
// a non-RAID mode and for a device below a controller.

#include <gtest/gtest.h>

#include "controller_machines.h"
#include "identify_controller.h"
#include "velk/core/Capability.h"
#include "velk/operations/controller/ReadArrayControllerInfo.h"
#include "velk/schema/PhysicalDrive.h"

namespace {

using CapabilityPtr = Common::shared_ptr<Core::Capability>;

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
        bool askTheDrive;  // ask for a physical drive below the controller
        bool levels;
    };
    const Case cases[] = {
        {"a RAID controller", false, false, true},
        {"a controller in HBA mode", true, false, false},
        {"a physical drive of a RAID controller", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CissControllerSettings settings;
        if (c.hbaMode) settings.controllerMode = controllertest::kHbaMode;
        identifytest::ControllerRead read = Read(settings);
        Schema::ArrayController::SetRaidSupportFlags(*read.controller, read.identify, read.featurePages,
                                                     read.pagesAvailable);
        ASSERT_EQ(read.controller->AreRaidFeaturesReported(), !c.hbaMode);
        Common::shared_ptr<Core::Device> asked = read.controller;
        if (c.askTheDrive) {
            asked = Common::shared_ptr<Core::Device>(new Schema::PhysicalDrive("drive", 0, 0));
            ASSERT_TRUE(read.controller->AddDevice(asked));
        }
        Operations::ReadArrayControllerInfo operation;
        const CapabilityPtr root = operation.GetCapability(asked);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->GetName(), ATTR_NAME_CAPABILITY);
        ASSERT_EQ(ChildCount(root), c.levels ? 1u : 0u);
        if (c.levels) {
            // RAID 0, 1, 10 and 5 of a controller that names no family.
            EXPECT_EQ(ChildCount(*root->BeginChildren()), 4u);
        }
    }
}

}  // namespace
