/*
 * Checks how Core::SysMod::IsCellPlatform reads the registry of the loaded test machine. Each case
 * writes a machine file with one C drive and the given HKEY_LOCAL_MACHINE keys, loads it, and
 * queries the result. Per the cases, only a key directly under HARDWARE\ACPI\DSDT\XQ whose name
 * begins with CELL, in any letter case, makes a cell platform.
 */
#include "velk/system/CellPlatform.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(CellPlatformTest, ACellSubkeyOfTheAcpiTableKeyMakesACellPlatform)
{
    const fs::path dir = fs::temp_directory_path() / ("ostrel-cell-" + std::to_string(::getpid()));
    fs::create_directories(dir / "c");
    struct Case {
        const char* keys;  // the HKEY_LOCAL_MACHINE part of the registry section
        bool cell;
    };
    const Case cases[] = {
        {R"({})", false},
        {R"({"HARDWARE\\ACPI\\DSDT":{}})", false},
        {R"({"HARDWARE\\ACPI\\DSDT\\XQ":{}})", false},
        {R"({"HARDWARE\\ACPI\\DSDT\\XQ\\CELL0":{}})", true},
        {R"({"HARDWARE\\ACPI\\DSDT\\XQ\\Board":{},"HARDWARE\\ACPI\\DSDT\\XQ\\cellBoard":{}})", true},
        {R"({"HARDWARE\\ACPI\\DSDT\\XQ\\CEL":{},"HARDWARE\\ACPI\\DSDT\\XQ\\XCELL":{}})", false},
        {R"({"HARDWARE\\ACPI\\DSDT\\XQ\\Board\\CELL0":{}})", false},
        {R"({"HARDWARE\\ACPI\\DSDT\\XQ2\\CELL0":{}})", false},
    };
    for (const Case& c : cases) {
        // The file is rewritten for every case, so each load sees only that case's keys.
        std::ofstream(dir / "m.json") << R"({"drives":[{"letter":"C","folder":"c"}],"registry":{"HKEY_LOCAL_MACHINE":)"
                                      << c.keys << "}}";
        std::string error;
        ASSERT_TRUE(plat::test::loadMachine((dir / "m.json").string(), &error)) << error;
        EXPECT_EQ(Core::SysMod::IsCellPlatform(), c.cell) << c.keys;
    }
    plat::test::resetMachine();
    EXPECT_FALSE(Core::SysMod::IsCellPlatform()) << "the default machine has no registry keys";
    fs::remove_all(dir);
}

}  // namespace
