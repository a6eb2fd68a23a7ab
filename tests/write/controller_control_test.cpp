// The controller control operations on ctrl0 of the sample machine: the ROM
// toggle the simulated controller reports back in its identify data, the soft
// reset and the background-activity switch whose outcome is never examined,
// the selectors the switch sends, and what their filters and descriptions
// offer. Every test ends with nothing paused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_flash_machine.h"
#include "discovery/capability_text.h"
#include "velk/core/Filter.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/write/WriteBackgroundActivity.h"
#include "velk/operations/write/WriteSoftResetArrayController.h"
#include "velk/operations/write/WriteToggleActiveRomImage.h"

namespace {

using flashtest::Arguments;
using flashtest::ControllerFlash;
using flashtest::Records;
using flashtest::SimulatedCtrl0;
using flashtest::WritesSent;

constexpr const char* kToggle = "BMIC WRITE 0xFC";
constexpr const char* kSoftReset = "BMIC WRITE 0x40";

class ControllerControl : public ControllerFlash {
protected:
    // ctrl0 with this recovery ROM byte (identify byte 133).
    void LoadWithRecoveryRom(unsigned recoveryRom)
    {
        Load({raidtest::Disk(0)}, {}, {{"identifyDetails", R"({"recoveryRom":)" + std::to_string(recoveryRom) + "}"}});
        plat::test::requestLog().clear();
    }

    template <class Operation>
    Core::OperationReturn Perform(const Arguments& arguments = {})
    {
        Operation operation;
        flashtest::AddArguments(operation, arguments);
        return operation.visit(*Controller());
    }

    std::string ActiveImage()
    {
        Reenumerate();
        return Controller()->GetAttributeText(ATTR_NAME_RECOVERY_ROM_ACTIVE_IMAGE);
    }
};

// Selector bytes (CDB 2 to 5) and transfer length of one management write.
std::string Sent(const sim::RequestRecord& record)
{
    std::string text = record.command;
    for (int i = 2; i < 6; ++i) text += " " + std::to_string(record.cdb[i]);
    return text + " /" + std::to_string(record.dataOut.length);
}

std::vector<std::string> SentWrites()
{
    std::vector<std::string> sent;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.command.rfind("BMIC WRITE", 0) == 0) sent.push_back(Sent(record));
    }
    return sent;
}

TEST_F(ControllerControl, EachToggleSwitchesTheActiveImageTheControllerReports)
{
    LoadWithRecoveryRom(0);
    EXPECT_EQ(ActiveImage(), ATTR_VALUE_RECOVERY_ROM_ACTIVE_IMAGE_A);
    for (const char* expected : {ATTR_VALUE_RECOVERY_ROM_ACTIVE_IMAGE_B, ATTR_VALUE_RECOVERY_ROM_ACTIVE_IMAGE_A}) {
        plat::test::requestLog().clear();
        EXPECT_EQ(Perform<Operations::WriteToggleActiveRomImage>().GetAttributeText(ATTR_NAME_STATUS),
                  ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(SentWrites(), std::vector<std::string>{std::string(kToggle) + " 0 0 0 0 /0"});
        EXPECT_EQ(ActiveImage(), expected);
    }
}

TEST_F(ControllerControl, AToggleTheControllerRefusesOrNeverReceivesIsTheRunsStatus)
{
    // Without a recovery ROM the controller refuses the command.
    LoadWithRecoveryRom(0x10);
    Core::OperationReturn refused = Perform<Operations::WriteToggleActiveRomImage>();
    EXPECT_EQ(refused.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
    EXPECT_EQ(refused.GetAttributeText(ATTR_NAME_SCSI_SENSE_KEY), "5");
    EXPECT_EQ(refused.GetAttributeText(ATTR_NAME_SCSI_ASC), "32");

    LoadWithRecoveryRom(0);
    raidtest::FailCtrl0Command(kToggle);
    const Core::OperationReturn lost = Perform<Operations::WriteToggleActiveRomImage>();
    EXPECT_NE(lost.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(lost.GetAttributeText(ATTR_NAME_LOW_LEVEL_STATUS), "31");
    EXPECT_EQ(ActiveImage(), ATTR_VALUE_RECOVERY_ROM_ACTIVE_IMAGE_A);
}

TEST_F(ControllerControl, TheToggleIsOfferedUnlessTheControllerHasNoRecoveryRom)
{
    struct Case {
        unsigned recoveryRom;
        bool removeAttribute;
        bool available;
    };
    for (const Case& c : {Case{0, false, true}, Case{1, false, true}, Case{0x10, false, false}, Case{0x10, true, true}}) {
        SCOPED_TRACE(std::to_string(c.recoveryRom) + (c.removeAttribute ? " without the attribute" : ""));
        LoadWithRecoveryRom(c.recoveryRom);
        if (c.removeAttribute) Controller()->RemoveAttribute(ATTR_NAME_RECOVERY_ROM_SUPPORTED);
        const Core::FilterReturn verdict =
            Core::ApplyFilter(Operations::WriteToggleActiveRomImage().GetFilter(), Controller());
        EXPECT_EQ(verdict.available, c.available);
        EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON),
                  c.available ? "" : ATTR_VALUE_UNAVAILABLE_REASON_RECOVERY_ROM_NOT_SUPPORTED);
    }
}

TEST_F(ControllerControl, TheSoftResetAndTheSwitchReportSuccessWhateverTheControllerAnswers)
{
    struct Case {
        const char* command;
        bool fails;
    };
    for (const Case& c : {Case{kSoftReset, false}, Case{kSoftReset, true}, Case{flashtest::kPause, true},
                          Case{flashtest::kResume, true}}) {
        SCOPED_TRACE(std::string(c.command) + (c.fails ? " failing" : ""));
        plat::test::faults().clear();
        if (c.fails) raidtest::FailCtrl0Command(c.command);
        plat::test::requestLog().clear();
        const bool reset = std::string(c.command) == kSoftReset;
        const Arguments state = {{ATTR_NAME_BACKGROUND_ACTIVITY_STATE,
                                  std::string(c.command) == flashtest::kPause
                                      ? ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE
                                      : ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE}};
        const Core::OperationReturn result = reset ? Perform<Operations::WriteSoftResetArrayController>()
                                                   : Perform<Operations::WriteBackgroundActivity>(state);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_FALSE(result.HasAttribute(ATTR_NAME_LOW_LEVEL_STATUS));
        EXPECT_EQ(Records(c.command).size(), 1u);
        EXPECT_EQ(SimulatedCtrl0()->backgroundActivity().pauseDepth, 0u);
    }
    // Offered whatever the controller's state.
    Controller()->AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_STATUS, Core::AttributeValue(std::string(ATTR_VALUE_STATUS_NOT_OK))));
    EXPECT_TRUE(Core::ApplyFilter(Operations::WriteSoftResetArrayController().GetFilter(), Controller()).available);
    EXPECT_FALSE(Core::ApplyFilter(Operations::WriteToggleActiveRomImage().GetFilter(), Controller()).available);
}

TEST_F(ControllerControl, TheSwitchSendsPauseOrResumeWithTheHotPlugSelector)
{
    struct Case {
        const char* state;     // nullptr: no argument
        const char* hotPlug;   // nullptr: no argument
        std::string sent;      // empty: nothing
        unsigned depth;        // pause depth after the run
    };
    const std::string pause = flashtest::kPause;
    const std::string resume = flashtest::kResume;
    const std::string hotPlugTrue = Operations::FlagValue(ATTR_NAME_DISABLE_HOTPLUG_EVENTS, true);
    const std::string hotPlugFalse = Operations::FlagValue(ATTR_NAME_DISABLE_HOTPLUG_EVENTS, false);
    const std::vector<Case> cases = {
        {ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE, nullptr, pause + " 0 0 0 1 /0", 1},
        {ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE, nullptr, resume + " 0 0 0 1 /0", 0},
        {ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE, hotPlugTrue.c_str(), pause + " 0 0 0 1 /0", 1},
        {ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE, hotPlugFalse.c_str(), resume + " 0 0 0 0 /0", 0},
        {ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE, hotPlugFalse.c_str(), pause + " 0 0 0 0 /0", 1},
        {ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE, "TRUE", resume + " 0 0 0 0 /0", 0},
        {"ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_PAUSE", nullptr, "", 0},
        {"", hotPlugTrue.c_str(), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " / " + (c.hotPlug ? c.hotPlug : "-"));
        plat::test::requestLog().clear();
        Arguments arguments = {{ATTR_NAME_BACKGROUND_ACTIVITY_STATE, c.state}};
        if (c.hotPlug) arguments.emplace_back(ATTR_NAME_DISABLE_HOTPLUG_EVENTS, c.hotPlug);
        EXPECT_EQ(Perform<Operations::WriteBackgroundActivity>(arguments).GetAttributeText(ATTR_NAME_STATUS),
                  ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(SentWrites(), c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
        EXPECT_EQ(SimulatedCtrl0()->backgroundActivity().pauseDepth, c.depth);
    }

    plat::test::requestLog().clear();
    const Core::OperationReturn missing =
        Perform<Operations::WriteBackgroundActivity>({{ATTR_NAME_DISABLE_HOTPLUG_EVENTS, hotPlugTrue}});
    EXPECT_EQ(missing.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ARGUMENT_MISSING);
    EXPECT_EQ(missing.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), ATTR_NAME_BACKGROUND_ACTIVITY_STATE);
    EXPECT_TRUE(WritesSent().empty());
}

TEST_F(ControllerControl, TheSwitchDescribesTheHotPlugFlagOnAControllerOnly)
{
    Operations::WriteBackgroundActivity operation;
    const std::string state = std::string(ATTR_NAME_BACKGROUND_ACTIVITY_STATE) + ": " +
                              ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE + " " +
                              ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE;
    const std::string hotPlug = std::string(ATTR_NAME_DISABLE_HOTPLUG_EVENTS) + ": " +
                                Operations::FlagValue(ATTR_NAME_DISABLE_HOTPLUG_EVENTS, true) + "+default " +
                                Operations::FlagValue(ATTR_NAME_DISABLE_HOTPLUG_EVENTS, false);
    EXPECT_EQ(discoverytest::CapabilityText(*operation.GetCapability(Controller())),
              (std::vector<std::string>{state, hotPlug}));
}

}  // namespace
