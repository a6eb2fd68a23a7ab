/*
 * Checks, in child processes, that library initialisation takes effect only once. The settings
 * given to the first call must survive a second call made with other values, and the tree-delta
 * event source must be registered afterwards. A separate test checks the reported version numbers
 * and the build date text.
 */
#include "velk/core/EventSourceVelkModTreeDelta.h"
#include "velk/core/Library.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Initialisation is once per process: each case runs in a fresh process.
struct InitCase {
    bool firstDump, firstPerform, secondDump, secondPerform;
};

// Exits with 0 only when all of these hold: before any call both settings were off and the source
// name could not be created, after two calls the first call's settings still stand, and the source
// can then be created.
void runInitialisations(const InitCase& c)
{
    const bool untouched = !Core::IsDeviceTreeDumpEnabled() && !Core::IsPerformTimeEnabled() &&
                           Core::CreateEventSource(EVENT_SOURCE_VELKMOD_TREE_DELTA) == nullptr;
    Core::InitializeLibrary(c.firstDump, c.firstPerform);
    Core::InitializeLibrary(c.secondDump, c.secondPerform);
    const bool kept = Core::IsDeviceTreeDumpEnabled() == c.firstDump &&
                      Core::IsPerformTimeEnabled() == c.firstPerform;
    Core::EventSource* source = Core::CreateEventSource(EVENT_SOURCE_VELKMOD_TREE_DELTA);
    const bool registered = source != nullptr;
    delete source;
    std::exit(untouched && kept && registered ? 0 : 1);
}

TEST(InitDeathTest, OnlyTheFirstInitialisationCounts)
{
    // Threadsafe style runs the test binary again for each death test, so every case starts from
    // an uninitialised library.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Every case flips both settings between the two calls, so a second call that took effect
    // would change both values.
    const InitCase cases[] = {
        {false, false, true, true},
        {true, false, false, true},
        {false, true, true, false},
    };
    for (const InitCase& c : cases) {
        EXPECT_EXIT(runInitialisations(c), testing::ExitedWithCode(0), "")
            << c.firstDump << c.firstPerform << " then " << c.secondDump << c.secondPerform;
    }
}

TEST(InitTest, LibraryVersionAndBuildDate)
{
    EXPECT_EQ(Core::GetLibraryVersionMajor(), 3);
    EXPECT_EQ(Core::GetLibraryVersionMinor(), 10);
    EXPECT_EQ(Core::GetLibraryVersionRevision(), 2);
    EXPECT_EQ(Core::GetLibraryVersionBuild(), 0);
    EXPECT_EQ(Core::GetLibraryBuildDate(), "2017-04-13");
}

}  // namespace
