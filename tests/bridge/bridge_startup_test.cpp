// The library's start-up by the bridge: its options, the operations it
// enables and the verbose debug log that the command line can ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "os_common/ui/OptionParser.h"
#include "scratch_bridge_machine.h"
#include "velk/core/DebugLog.h"
#include "velk/core/Library.h"
#include "velk/operations/RegistrationLists.h"

namespace {

using bridgetest::GenericSasAdapter;

// The names of the operations in the type's list.
std::vector<std::string> OperationsOf(const std::string& typeName)
{
    std::vector<std::string> names;
    for (const auto* list : {&Operations::FirstRegistrationList(), &Operations::SecondRegistrationList()}) {
        for (const Operations::RegistrationRow& row : *list) {
            if (row.typeName != typeName) continue;
            for (const auto& operation : row.operations()) names.push_back(operation->GetName());
            return names;
        }
    }
    return names;
}

bool Holds(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

using BridgeStartup = bridgetest::BridgeMachine;

// Every pair of the enable list is an operation instance of its type once the
// bridge is built; the flashes the bridge does with its own commands stay off.
TEST_F(BridgeStartup, EnablesTheOperationsThisComponentUses)
{
    ASSERT_EQ(Operations::EnableList().size(), 37u);
    for (const Operations::EnablePair& pair : Operations::EnableList()) {
        EXPECT_TRUE(Holds(OperationsOf(pair.typeName), pair.operationName)) << pair.typeName << " " << pair.operationName;
    }
    const std::vector<std::string> drive = OperationsOf("ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
    EXPECT_TRUE(Holds(drive, "OPERATION_WRITE_SCSI_COMMAND"));
    EXPECT_TRUE(Holds(drive, "OPERATION_SEND_ATA_COMMAND"));
    EXPECT_FALSE(Holds(drive, "OPERATION_WRITE_FLASH_PHYSICAL_DRIVE"));
    const std::vector<std::string> controller = OperationsOf("ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
    EXPECT_TRUE(Holds(controller, "OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE"));
    EXPECT_FALSE(Holds(controller, "OPERATION_WRITE_FLASH_NVRAM"));
    // No device-tree dump and no operation timing.
    EXPECT_FALSE(Core::IsDeviceTreeDumpEnabled());
    EXPECT_FALSE(Core::IsPerformTimeEnabled());
}

// The verbose log: the option's value is a hexadecimal category mask, the
// file is appended to for the rest of the process.
class BridgeVerboseLog : public bridgetest::ScratchBridgeMachine {
protected:
    void TearDown() override
    {
        Ostrel::globalOptionParser = nullptr;
        Ostrel::apiVerboseLogPath = "ravidir_debug.log";
        ScratchBridgeMachine::TearDown();
    }

    // Builds the bridge on a one-disk machine with the command line's
    // arguments and re-enumerates; the option parser knows the option.
    void Start(std::vector<std::string> arguments, const std::string& logPath = "C:\\verbose.log")
    {
        LoadMachine(Describe({GenericSasAdapter(3, "0000", "0011")}));
        if (HasFatalFailure()) return;
        parser_.addLongOption("api-verbose-log", OptionParser::requiredArgument, "");
        arguments.insert(arguments.begin(), "host");
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        parser_.parse(static_cast<int>(argv.size()), argv.data());
        Ostrel::globalOptionParser = &parser_;
        Ostrel::apiVerboseLogPath = logPath;
        bridge_ = std::make_unique<hal::StorageApiVelk>();
        bridge_->reenumerateAll();
    }

    std::filesystem::path VerboseLog() const { return DriveC() / "verbose.log"; }

    std::string VerboseLogText() const
    {
        std::ifstream file(VerboseLog());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    OptionParser parser_;
};

TEST_F(BridgeVerboseLog, TheMaskIsHexadecimal)
{
    // 0x14: re-enumeration (0x4) and controller pass-through (0x10), no
    // flashing (0x2); read as decimal it would be the other way round.
    Start({"/api-verbose-log", "14"});
    if (HasFatalFailure()) return;
    Common::DebugLogMasked(0x2, "a flashing line");
    Common::DebugLogMasked(0x10, "a pass-through line");
    EXPECT_NE(commandLog_.text().find("Debug Mask option: 14\n"), std::string::npos) << commandLog_.text();
    const std::string text = VerboseLogText();
    EXPECT_EQ(text.rfind("[", 0), 0u) << text;
    EXPECT_NE(text.find("] Reenumerate Start: "), std::string::npos) << text;
    EXPECT_NE(text.find("] a pass-through line\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("a flashing line"), std::string::npos) << text;
}

TEST_F(BridgeVerboseLog, FFFFTakesEveryCategory)
{
    Start({"/api-verbose-log", "FFFF"});
    if (HasFatalFailure()) return;
    Common::DebugLogMasked(0x2, "a flashing line");
    Common::DebugLogMasked(0x2000, "a payload line");
    EXPECT_NE(commandLog_.text().find("Debug Mask option: FFFF\n"), std::string::npos) << commandLog_.text();
    const std::string text = VerboseLogText();
    for (const char* line : {"] Reenumerate Start: ", "] a flashing line\n", "] a payload line\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

// A log file that cannot be opened drops what it is given.
TEST_F(BridgeVerboseLog, AFileThatCannotBeOpenedIsNoFailure)
{
    Start({"/api-verbose-log", "FFFF"}, "C:\\missing\\verbose.log");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Bridge().deviceExists(bridgetest::GenericSasDisk(3)));
    EXPECT_FALSE(std::filesystem::exists(DriveC() / "missing"));
}

TEST_F(BridgeVerboseLog, AMaskThatIsNoNumberWritesNothing)
{
    std::ofstream(VerboseLog()) << "kept\n";
    Start({"/api-verbose-log", "xyz"});
    if (HasFatalFailure()) return;
    Common::DebugLogMasked(0xFFFF, "any line");
    EXPECT_NE(commandLog_.text().find("Debug Mask option: xyz\n"), std::string::npos) << commandLog_.text();
    EXPECT_EQ(VerboseLogText(), "kept\n");
}

TEST_F(BridgeVerboseLog, WithoutTheOptionNoFileIsOpened)
{
    Start({});
    if (HasFatalFailure()) return;
    EXPECT_EQ(commandLog_.text().find("Debug Mask option"), std::string::npos) << commandLog_.text();
    EXPECT_FALSE(std::filesystem::exists(VerboseLog()));
}

}  // namespace
