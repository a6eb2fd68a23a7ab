// The bridge's controller operations on the example machine: the background
// activity of ctrl0 paused and resumed by a plain controller command or by the
// library's background-activity operation (with hot-plug events), and ctrl0's
// firmware flashed from memory through the library's controller flash.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge_machine.h"
#include "write/controller_flash_machine.h"
#include "write/pass_through_machine.h"

namespace {

using bridgetest::kCtrl0;
using flashtest::SimulatedCtrl0;

constexpr const char* kCtrl0Drive = bridgetest::kCtrl0Bay0;
constexpr const char* kHba0 = "HBA:2405799005";
constexpr const char* kHba0Processor = "HBA:2405799005,S:500605B0000000FE";
constexpr const char* kAbsent = "AC:1";

sim::CissBackgroundActivity Activity() { return SimulatedCtrl0()->backgroundActivity(); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The selector's hot-plug bit of each pause and resume ctrl0 was sent.
std::vector<std::string> PausesAndResumes()
{
    std::vector<std::string> sent;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.command == flashtest::kPause || record.command == flashtest::kResume) {
            sent.push_back(record.command + ((record.cdb[5] & 0x01) != 0 ? " hot-plug" : ""));
        }
    }
    return sent;
}

class ControllerOperations : public bridgetest::BridgeMachine {
protected:
    void SetUp() override
    {
        bridgetest::BridgeMachine::SetUp();
        plat::test::requestLog().clear();
    }

    void TearDown() override
    {
        if (SimulatedCtrl0()) {
            EXPECT_EQ(Activity().pauseDepth, 0u) << "ctrl0 left paused";
            EXPECT_EQ(Activity().unmatchedResumes, 0u);
        }
        bridgetest::BridgeMachine::TearDown();
    }
};

// The plain commands pause and resume without hot-plug events, under labels
// that name no device.
TEST_F(ControllerOperations, PlainCommandsPauseAndResumeCtrl0)
{
    ASSERT_TRUE(Bridge().BMIC_PauseBackgroundActivity(kCtrl0));
    EXPECT_EQ(Activity().pauseDepth, 1u);
    EXPECT_FALSE(Activity().hotPlugPaused);
    ASSERT_TRUE(Bridge().BMIC_ResumeBackgroundActivity(kCtrl0));
    EXPECT_EQ(PausesAndResumes(), (std::vector<std::string>{flashtest::kPause, flashtest::kResume}));

    const std::string log = commandLog_.text();
    for (const char* label : {"Pause Background Activity", "Resume Background Activity"}) {
        EXPECT_TRUE(Contains(log, std::string(": Sending ") + label + " command to device " + kCtrl0 + "\n")) << log;
        EXPECT_TRUE(Contains(log, std::string(": ") + label + " command succeeded")) << log;
    }
    EXPECT_EQ(hostLog_.text(), "");
}

// A refused plain command answers false with its status in the command log;
// an absent device is sent nothing.
TEST_F(ControllerOperations, PlainCommandsAnswerFalseForARefusalOrNoDevice)
{
    passthroughtest::Fail("", flashtest::kPause, passthroughtest::CheckCondition(0x05, 0x24));
    EXPECT_FALSE(Bridge().BMIC_PauseBackgroundActivity(kCtrl0));
    EXPECT_EQ(Activity().pauseDepth, 0u);
    EXPECT_TRUE(Contains(commandLog_.text(), ": Pause Background Activity command failed")) << commandLog_.text();

    plat::test::requestLog().clear();
    commandLog_.clear();
    EXPECT_FALSE(Bridge().BMIC_PauseBackgroundActivity(kAbsent));
    EXPECT_FALSE(Bridge().BMIC_ResumeBackgroundActivity(kAbsent));
    EXPECT_TRUE(plat::test::requestLog().entries().empty());
    EXPECT_EQ(commandLog_.text(), "");
}

// The operation pauses background activity and hot-plug events together, and
// its resume takes both back, so the controller's hot-plug handling does not
// stay off after a flash.
TEST_F(ControllerOperations, TheOperationPausesAndResumesActivityWithHotPlugEvents)
{
    ASSERT_TRUE(Bridge().pauseBackgroundActivityAndHotplugEvents(kCtrl0));
    EXPECT_EQ(Activity().pauseDepth, 1u);
    EXPECT_TRUE(Activity().hotPlugPaused);
    ASSERT_TRUE(Bridge().resumeBackgroundActivityAndHotplugEvents(kCtrl0));
    EXPECT_FALSE(Activity().hotPlugPaused);
    EXPECT_EQ(PausesAndResumes(),
              (std::vector<std::string>{std::string(flashtest::kPause) + " hot-plug",
                                        std::string(flashtest::kResume) + " hot-plug"}));

    const std::string log = commandLog_.text();
    const std::string pause = std::string(kCtrl0) + " Pausing Background Activity and Hotplug Events ";
    const std::string resume = std::string(kCtrl0) + " Resuming Background Activity and Hotplug Events ";
    EXPECT_TRUE(Contains(log, ": Sending" + pause + " request to device " + kCtrl0 + "\n")) << log;
    EXPECT_TRUE(Contains(log, ": " + pause + " request succeeded\n")) << log;
    EXPECT_TRUE(Contains(log, ": Sending" + resume + " request to device " + kCtrl0 + "\n")) << log;
    EXPECT_TRUE(Contains(log, ": " + resume + " request succeeded\n")) << log;
    EXPECT_EQ(hostLog_.text(), "");
}

// The clean-up after a killed flash resumes each pause no resume took back,
// with the selector of its pause, and nothing more: a second clean-up sends
// nothing.
TEST_F(ControllerOperations, TheCleanUpResumesEachOutstandingPauseOnce)
{
    ASSERT_TRUE(Bridge().BMIC_PauseBackgroundActivity(kCtrl0));
    ASSERT_TRUE(Bridge().pauseBackgroundActivityAndHotplugEvents(kCtrl0));
    ASSERT_TRUE(Bridge().BMIC_PauseBackgroundActivity(kCtrl0));
    EXPECT_EQ(Activity().pauseDepth, 3u);
    EXPECT_TRUE(Bridge().resumeOutstandingPauses());
    EXPECT_EQ(Activity().pauseDepth, 0u);
    EXPECT_FALSE(Activity().hotPlugPaused);
    const std::string pause = flashtest::kPause;
    const std::string resume = flashtest::kResume;
    EXPECT_EQ(PausesAndResumes(), (std::vector<std::string>{pause, pause + " hot-plug", pause, resume, resume,
                                                            resume + " hot-plug"}));

    plat::test::requestLog().clear();
    EXPECT_TRUE(Bridge().resumeOutstandingPauses());
    EXPECT_TRUE(PausesAndResumes().empty());
}

// Only array controllers offer the operation here: a drive behind ctrl0, the
// host bus adapter and its enclosure processor answer false and are sent
// nothing; an absent device answers false without a line.
TEST_F(ControllerOperations, TheOperationAnswersFalseWhereItIsNotOffered)
{
    for (const char* id : {kCtrl0Drive, kHba0, kHba0Processor}) {
        SCOPED_TRACE(id);
        commandLog_.clear();
        EXPECT_FALSE(Bridge().pauseBackgroundActivityAndHotplugEvents(id));
        EXPECT_FALSE(Bridge().resumeBackgroundActivityAndHotplugEvents(id));
        const std::string line =
            std::string("Device ") + id + " does not support OPERATION_WRITE_SET_BACKGROUND_ACTIVITY_STATE\n";
        EXPECT_TRUE(Contains(commandLog_.text(), line)) << commandLog_.text();
    }
    EXPECT_TRUE(plat::test::requestLog().entries().empty());

    commandLog_.clear();
    EXPECT_FALSE(Bridge().pauseBackgroundActivityAndHotplugEvents(kAbsent));
    EXPECT_EQ(commandLog_.text(), "");
}

// ctrl0 takes the image in memory: collected segment by segment, flashed, and
// kept as its pending image; the flash is bracketed by a pause and a resume.
TEST_F(ControllerOperations, Ctrl0KeepsTheFlashedImage)
{
    const std::vector<uint8_t> image = flashtest::Image(2 * 16384 + 700, 3);
    ASSERT_TRUE(Bridge().flashControllerFirmware(kCtrl0, image.data(), static_cast<uint32_t>(image.size())));
    EXPECT_EQ(SimulatedCtrl0()->firmwareCollection().pendingImage(), image);
    EXPECT_EQ(flashtest::WritesSent(), flashtest::Sequence(3, true, false));

    const std::string log = commandLog_.text();
    EXPECT_TRUE(Contains(log, std::string(": Sending request to device ") + kCtrl0 + "\n")) << log;
    EXPECT_TRUE(Contains(log, std::string(": ") + kCtrl0 + " Korvex Flash request succeeded\n")) << log;
    EXPECT_EQ(hostLog_.text(), "");
}

// A refused image answers false; the failed result, with the status the
// refusal maps to, goes to both logs, and the earlier image stays pending.
TEST_F(ControllerOperations, ARefusedControllerImageIsLoggedToBothLogs)
{
    const std::vector<uint8_t> kept = flashtest::Image(16384, 5);
    ASSERT_TRUE(Bridge().flashControllerFirmware(kCtrl0, kept.data(), static_cast<uint32_t>(kept.size())));
    commandLog_.clear();

    passthroughtest::Fail("", flashtest::kFlash, passthroughtest::CheckCondition(0x05, 0x2C));
    const std::vector<uint8_t> image = flashtest::Image(20000, 9);
    EXPECT_FALSE(Bridge().flashControllerFirmware(kCtrl0, image.data(), static_cast<uint32_t>(image.size())));
    EXPECT_EQ(SimulatedCtrl0()->firmwareCollection().pendingImage(), kept);

    const std::string failed = std::string(": ") + kCtrl0 + " Korvex Flash request failed\n";
    for (const bridgetest::CapturePrinter* log : {&commandLog_, &hostLog_}) {
        EXPECT_TRUE(Contains(log->text(), failed)) << log->text();
        EXPECT_TRUE(Contains(log->text(), "\tATTR_NAME_STATUS = ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR\n"))
            << log->text();
        EXPECT_TRUE(Contains(log->text(), std::string("\tATTR_NAME_UNIQUE_ID = ") + kCtrl0 + "\n")) << log->text();
    }
}

// A device that does not offer the flash answers false with its line; an
// absent one without.
TEST_F(ControllerOperations, TheControllerFlashAnswersFalseWhereItIsNotOffered)
{
    const std::vector<uint8_t> image = flashtest::Image(100, 1);
    EXPECT_FALSE(Bridge().flashControllerFirmware(kHba0, image.data(), static_cast<uint32_t>(image.size())));
    EXPECT_TRUE(Contains(commandLog_.text(), std::string("Device ") + kHba0 +
                                                 " does not support OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE\n"))
        << commandLog_.text();
    commandLog_.clear();
    EXPECT_FALSE(Bridge().flashControllerFirmware(kAbsent, image.data(), static_cast<uint32_t>(image.size())));
    EXPECT_EQ(commandLog_.text(), "");
    EXPECT_TRUE(plat::test::requestLog().entries().empty());
}

}  // namespace
