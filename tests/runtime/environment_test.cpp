/*
 * Checks the process-wide environment object against the simulated machine. Null names are
 * reported as absent or fail. set honours its overwrite flag, and a null value removes the
 * variable. unset of an absent name succeeds. Variables already defined on the machine are visible
 * under any spelling of their name.
 */
#include <gtest/gtest.h>

#include <string>

#include "os_common/operating_system/Environment.h"
#include "platform/environment.h"
#include "platform/testing.h"

namespace {

using SystemInterface::Environment;

class EnvironmentTest : public ::testing::Test {
protected:
    // Each test starts from a reset machine, so variables set by one test cannot reach the next.
    void SetUp() override { plat::test::resetMachine(); }
    // Every fixture refers to the same global instance, which is why the reset in SetUp matters.
    Environment& environment = SystemInterface::globalEnvironment();
};

TEST_F(EnvironmentTest, NullNamesAreNeverDefined)
{
    EXPECT_FALSE(environment.exists(nullptr));
    EXPECT_EQ(environment.get(nullptr), nullptr);
    // set and unset report failure as -1 and success as 0.
    EXPECT_EQ(environment.set(nullptr, "x", true), -1);
    EXPECT_EQ(environment.unset(nullptr), -1);
}

TEST_F(EnvironmentTest, SetGetAndUnset)
{
    EXPECT_FALSE(environment.exists("OSTREL_TEST_VALUE"));
    EXPECT_EQ(environment.get("OSTREL_TEST_VALUE"), nullptr);

    EXPECT_EQ(environment.set("OSTREL_TEST_VALUE", "first", false), 0);
    ASSERT_TRUE(environment.exists("OSTREL_TEST_VALUE"));
    EXPECT_STREQ(environment.get("ostrel_test_value"), "first"); // names ignore case

    // Overwrite false keeps a defined value and still succeeds.
    EXPECT_EQ(environment.set("OSTREL_TEST_VALUE", "second", false), 0);
    EXPECT_STREQ(environment.get("OSTREL_TEST_VALUE"), "first");
    EXPECT_EQ(environment.set("OSTREL_TEST_VALUE", "second", true), 0);
    EXPECT_STREQ(environment.get("OSTREL_TEST_VALUE"), "second");

    // A null value counts as empty, which removes the variable.
    EXPECT_EQ(environment.set("OSTREL_TEST_VALUE", nullptr, true), 0);
    EXPECT_FALSE(environment.exists("OSTREL_TEST_VALUE"));

    EXPECT_EQ(environment.set("OSTREL_TEST_VALUE", "again", true), 0);
    EXPECT_EQ(environment.unset("OSTREL_TEST_VALUE"), 0);
    EXPECT_FALSE(environment.exists("OSTREL_TEST_VALUE"));
    EXPECT_EQ(environment.unset("OSTREL_TEST_VALUE"), 0); // undefined: still succeeds
}

TEST_F(EnvironmentTest, SeesTheMachineEnvironment)
{
    // The platform layer is asked with a lowercase name, so the lookups below use two more
    // spellings of the same name.
    const char* drive = plat::getenv("systemdrive");
    ASSERT_NE(drive, nullptr);
    EXPECT_TRUE(environment.exists("SystemDrive"));
    EXPECT_STREQ(environment.get("SYSTEMDRIVE"), drive);
}

} // namespace
