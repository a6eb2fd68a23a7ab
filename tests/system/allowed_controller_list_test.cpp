// The controller names the controller discovery filter admits.
#include <gtest/gtest.h>

#include "velk/system/AllowedControllerList.h"

namespace {

using Core::SysMod::AllowedControllerList;
using Core::SysMod::GetAllowedControllerList;

TEST(AllowedControllerList, ComparesNamesExactlyAndForgetsThemAllOnClear) {
    // Both duplicate modes must act the same on lookup and clear.
    for (bool allowDuplicates : {false, true}) {
        AllowedControllerList list(allowDuplicates);
        EXPECT_FALSE(list.contains("ATTR_VALUE_CONTROLLER_NAME_A"));
        list.add("ATTR_VALUE_CONTROLLER_NAME_A");
        // Adding the same name twice must still be forgotten by a single clear, in either mode.
        list.add("ATTR_VALUE_CONTROLLER_NAME_A");
        EXPECT_TRUE(list.contains("ATTR_VALUE_CONTROLLER_NAME_A"));
        // Matching is exact: a change of case, a prefix or an empty string does not match.
        EXPECT_FALSE(list.contains("attr_value_controller_name_a"));
        EXPECT_FALSE(list.contains("ATTR_VALUE_CONTROLLER_NAME_"));
        EXPECT_FALSE(list.contains(""));
        list.clear();
        EXPECT_FALSE(list.contains("ATTR_VALUE_CONTROLLER_NAME_A"));
    }
}

TEST(AllowedControllerList, TheProcessWideListStartsEmpty) {
    // The list is shared by the whole process, so this holds only while no earlier test in the
    // same process adds a name to it.
    EXPECT_FALSE(GetAllowedControllerList().contains("ATTR_VALUE_CONTROLLER_NAME_A"));
    EXPECT_FALSE(GetAllowedControllerList().contains(""));
}

}  // namespace
