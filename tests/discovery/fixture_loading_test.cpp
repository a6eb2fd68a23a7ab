// What the discovery tests' fixtures do with a machine description that does
// not load (the test stops with the loader's message, and only that test),
// and where they find the source tree without being told.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "adapter_machine.h"
#include "raid_machine.h"
#include "support/sample_machine.h"

namespace {

// The message a fixture's load stops the test with, or "" when it loaded.
template <class Load>
std::string StopMessage(Load load)
{
    try {
        load();
    } catch (const std::runtime_error& stop) {
        return stop.what();
    }
    return "";
}

// The fixtures, run by hand inside a test.
class AdapterFixture : public discoverytest::AdapterMachine {
public:
    void TestBody() override {}
    using AdapterMachine::Load;
    using AdapterMachine::SetUp;
    using AdapterMachine::TearDown;
};

class RaidFixture : public raidtest::RaidMachine {
public:
    void TestBody() override {}
    using RaidMachine::Load;
    using RaidMachine::TearDown;
};

TEST(FixtureLoading, ADescriptionThatDoesNotLoadStopsTheTestWithTheLoadersMessage)
{
    AdapterFixture adapters;
    adapters.SetUp();
    EXPECT_NE(StopMessage([&] { adapters.Load({R"({"name":"a0"})"}); }).find("/storage/adapters/0/pci: is missing"),
              std::string::npos);
    adapters.TearDown();

    RaidFixture raid;
    const std::string message = StopMessage([&] { raid.Load({R"({"name":"d","number":0,"kind":"disk"})"}, {}); });
    EXPECT_NE(message.find("ciss/physical/0/kind"), std::string::npos) << message;
    raid.TearDown();
}

// Without the variable, and from whatever folder the program runs in.
TEST(FixtureLoading, TheSourceTreeIsFoundWithoutTheVariable)
{
    const char* given = std::getenv("OSTREL_SOURCE_DIR");
    const std::string saved = given != nullptr ? given : "";
    ::unsetenv("OSTREL_SOURCE_DIR");
    const std::filesystem::path folder = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    const std::filesystem::path found = testsupport::SourceDir();
    std::filesystem::current_path(folder);
    if (given != nullptr) {
        ::setenv("OSTREL_SOURCE_DIR", saved.c_str(), 1);
    }
    EXPECT_TRUE(std::filesystem::exists(found / "examples" / "machine" / "machine.json")) << found;
    if (given != nullptr) {
        EXPECT_TRUE(std::filesystem::equivalent(found, saved)) << found << " and " << saved;
    }
}

}  // namespace
