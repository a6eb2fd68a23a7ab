// The example machine after re-enumerations with the pairs the component
// enables at start-up: ctrl0's arrays carry their status, label, free
// blocks and type, and its RAID 1 logical drive its two mirror groups.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/adapter_machine.h"
#include "support/enabled_sample_machine.h"
#include "velk/schema/MirrorGroup.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;

class SampleMachineArrays : public testsupport::EnabledSampleMachine {
protected:
    // ctrl0's arrays, in tree order.
    std::vector<DevicePtr> Ctrl0Arrays()
    {
        const std::vector<DevicePtr> controllers = discoverytest::ChildrenOfType(root_, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
        return controllers.empty() ? std::vector<DevicePtr>()
                                   : discoverytest::ChildrenOfType(controllers.front(), ATTR_VALUE_TYPE_ARRAY);
    }
};

TEST_F(SampleMachineArrays, ArraysCarryStatusLabelFreeBlocksAndType)
{
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        Reenumerate();
        const std::vector<DevicePtr> arrays = Ctrl0Arrays();
        ASSERT_EQ(arrays.size(), 2u);
        const char* const labels[] = {"A", "B"};
        for (std::size_t i = 0; i < arrays.size(); ++i) {
            EXPECT_EQ(arrays[i]->GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_OK);
            EXPECT_EQ(arrays[i]->GetAttributeText(ATTR_NAME_ARRAY_LABEL), labels[i]);
            EXPECT_FALSE(arrays[i]->GetAttributeText(ATTR_NAME_FREE_BLOCKS).empty());
            EXPECT_EQ(arrays[i]->GetAttributeText(ATTR_NAME_ARRAY_TYPE), ATTR_VALUE_ARRAY_TYPE_DATA);
        }
    }
}

TEST_F(SampleMachineArrays, TheRaid1LogicalDriveHasTwoMirrorGroups)
{
    Reenumerate();
    const std::vector<DevicePtr> arrays = Ctrl0Arrays();
    ASSERT_FALSE(arrays.empty());
    const std::vector<DevicePtr> drives = discoverytest::ChildrenOfType(arrays.front(), ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives.front()->GetAttributeText(ATTR_NAME_RAID), ATTR_VALUE_RAID_1);
    std::vector<std::string> groups;
    for (const DevicePtr& group : discoverytest::ChildrenOfType(drives.front(), ATTR_VALUE_TYPE_MIRROR_GROUP)) {
        std::string members;
        for (const unsigned short drive : dynamic_cast<const Schema::MirrorGroup&>(*group).GetDriveNumbers()) {
            members += std::to_string(drive);
        }
        groups.push_back(group->GetAttributeText(ATTR_NAME_MIRROR_GROUP_NUMBER) + ":" + members);
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"0:0", "1:1"}));
    EXPECT_TRUE(discoverytest::ChildrenOfType(drives.front(), ATTR_VALUE_TYPE_PARITY_GROUP).empty());
}

}  // namespace
