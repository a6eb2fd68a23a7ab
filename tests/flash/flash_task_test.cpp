/*
 * Tests FlashTask's run() through ScriptedTask, whose per-device flash throws an outcome scripted
 * for each device id. This lets each test check the status, message, logger counters, console,
 * engineering log and host text that an outcome produces. Before each test the fixture builds
 * controller C1 with drives D1 and D2 of MODEL1, drive D3 of MODEL2 and SEP S1. It also resets the
 * static interrupt flag and the background-activity pause records, because both persist across
 * tests in one process. The tests cover the mapping from outcome to status, the worst status
 * winning, interrupts, exceptions leaving the device loop, pre-flash checks, image loading,
 * summaries, the shared controller pause, and tasks run on a pool that kills a stalled one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "flash/flash_fixture.h"
#include "os_common/flash/DeviceFlashTask.h"
#include "os_common/flash/FlashTask.h"
#include "os_common/hal/flashDevice.h"
#include "platform/thread.h"
#include "platform/clock.h"
#include "platform/sync.h"

namespace {

using Ostrel::FlashTask;
using Outcome = std::function<void(hal::DeviceBase*)>;

// A flash task whose device flash does what the test scripts for each device
// id; a device without a script returns without an outcome.
class ScriptedTask : public FlashTask {
public:
    using FlashTask::FlashTask;

    // Records the id before the outcome runs, so `flashed` lists every device whose flash began,
    // including one whose outcome throws. A device without an outcome returns normally, and the
    // task reports that as "Flash did not report any status" with status 150.
    void flashDevice(hal::DeviceBase* device) override
    {
        flashed.push_back(device->getId());
        const auto outcome = outcomes.find(device->getId());
        if (outcome != outcomes.end()) {
            outcome->second(device);
        }
    }

    // When devicesBody is set it replaces the whole device loop, so a test can throw from outside
    // any single device's flash. Otherwise the base loop runs and calls flashDevice for each
    // device.
    void flashDevices() override
    {
        if (devicesBody) {
            devicesBody();
            return;
        }
        FlashTask::flashDevices();
    }

    // The first lookups find nothing, as an unreadable directory would.
    std::string findImageFile(hal::DeviceBase* device) override
    {
        // Each lookup made while failedLookups is positive uses up one failure and returns an
        // empty path. With failedLookups = 1, the first lookup fails and the next one reaches the
        // base search, which the retry test in ImagesAreLoadedOncePerFileAndRetriedOnce relies on.
        if (failedLookups > 0) {
            --failedLookups;
            return std::string();
        }
        return FlashTask::findImageFile(device);
    }

    // Scripted outcomes keyed by device id; a device missing here takes the no-outcome path.
    std::map<std::string, Outcome> outcomes;
    std::function<void()> devicesBody;
    std::vector<std::string> flashed;
    int failedLookups = 0;
};

// Builds an outcome that throws E constructed with ("t", 1), streaming the detail into it only
// when non-empty. The expected messages show the detail after a newline and tab:
// throws<FlashFailedException>("refused") ends the task with "Flash failed\n\trefused".
template <typename E>
Outcome throws(const std::string& detail = "")
{
    return [detail](hal::DeviceBase*) {
        E e("t", 1);
        if (!detail.empty()) {
            e << detail;
        }
        throw e;
    };
}

class FlashTaskTest : public flashtest::FlashFixture {
protected:
    // The base SetUp runs first, so the tree-building helpers below work on a fresh double.
    // build() must come after every node is declared, since the tests look nodes up by id.
    void SetUp() override
    {
        FlashFixture::SetUp();
        controller("C1");
        api.set("C1", api.CtrlAttrSubSystemIdHex, "0123ABCD");
        modelDrive("D1", "C1", "MODEL1");
        modelDrive("D2", "C1", "MODEL1");
        modelDrive("D3", "C1", "MODEL2");
        sep("S1", "C1", "SEPPROD");
        build();
        // interruptRequested is static, so a value set by an earlier test would otherwise cancel
        // every device of this one.
        FlashTask::interruptRequested = false;
        // No count or mark left by an earlier test in this process.
        FlashTask::BackgroundActivityControl::resumeAll(nullptr);
    }

    // Clears the static flag again, so a test that sets or raises an interrupt leaves no request
    // for the next test.
    void TearDown() override { FlashTask::interruptRequested = false; }

    // Builds a ScriptedTask over the nodes of the built tree with these ids, in the given order.
    std::unique_ptr<ScriptedTask> task(const std::vector<std::string>& ids) { return makeTask<ScriptedTask>(ids); }

    std::string name(const std::string& id) { return node(id)->getDisplayName(); }

    // The background-activity commands sent, of every controller or of one.
    std::vector<std::string> backgroundCommands(const std::string& id = "") const
    {
        // Only the pause and resume commands are kept, each as "name id", so a test can compare
        // the exact order of pauses and resumes.
        std::vector<std::string> names;
        for (const auto& command : api.commands) {
            if ((command.name == "BMIC_Pause" || command.name == "BMIC_Resume") && (id.empty() || command.id == id)) {
                names.push_back(command.name + " " + command.id);
            }
        }
        return names;
    }
};

// For each outcome, a single-device task must end with the expected status and message and raise
// exactly one of the logger's counters by one.
TEST_F(FlashTaskTest, EachOutcomeSetsTheStatusAndOneCounter)
{
    struct Case {
        const char* label;
        Outcome outcome;
        int32_t status;
        std::string message;
        int32_t kind;
    };
    // Each row gives the status, task message and counter kind its outcome must produce. The "no
    // outcome" row leaves D1 unscripted.
    const Case cases[] = {
        {"power cycle", throws<FlashTask::DeferredFlashSuccessPowerCycleException>(), 21,
         "Deferred flashes will be performed on next system power cycle", ComponentLogger::countPowerCycleNeeded},
        {"deferred", throws<FlashTask::DeferredFlashSuccessException>(), 21,
         "Deferred flashes will be performed on next system reboot", ComponentLogger::countRebootNeeded},
        {"deferred with log", throws<FlashTask::DeferredFlashSuccessWithLogException>(), 101,
         "Deferred flashes will be performed on next system reboot", ComponentLogger::countRebootNeeded},
        {"generic deferred",
         [](hal::DeviceBase*) { throw FlashTask::FlashDeferredGenericSuccessException("queued", "t", 1); }, 21,
         "queued", ComponentLogger::countRebootNeeded},
        {"immediate", throws<FlashTask::ImmediateFlashSuccessException>(), 20, "NDU flashing completed successfully",
         ComponentLogger::countActivated},
        // Status 0 never raises the task's status, but the message is taken.
        {"base success", [](hal::DeviceBase*) { throw FlashTask::FlashSuccessException("done", "t", 1); }, 0, "done",
         ComponentLogger::countActivated},
        {"interrupted", throws<FlashTask::FlashingInterruptException>(), 102, "Flashing interrupted",
         ComponentLogger::countInterrupted},
        {"not allowed", throws<FlashTask::FlashNotAllowedException>("gone"), 103,
         "Cancelled queued flashes, if any\n\tgone", ComponentLogger::countFailed},
        {"failed", throws<FlashTask::FlashFailedException>("refused"), 107, "Flash failed\n\trefused",
         ComponentLogger::countFailed},
        {"command failure", throws<FlashTask::CommandFailureException>(), 130, "Command failed",
         ComponentLogger::countFailed},
        {"unexpected", throws<FlashTask::UnexpectedErrorException>(), 140, "Unexpected error",
         ComponentLogger::countFailed},
        {"internal", throws<FlashTask::InternalErrorException>(), 150, "Internal error", ComponentLogger::countFailed},
        {"standard exception", [](hal::DeviceBase*) { throw std::runtime_error("disk on fire "); }, 140,
         "disk on fire", ComponentLogger::countFailed},
        {"no outcome", nullptr, 150, "Internal error\n\tFlash did not report any status", ComponentLogger::countFailed},
    };
    // A fresh task per case and cleared counts mean no status, message or count carries from one
    // row to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        logger->clearCounts();
        auto t = task({"D1"});
        if (c.outcome) {
            t->outcomes["D1"] = c.outcome;
        }
        t->run();
        EXPECT_EQ(t->status, c.status);
        EXPECT_EQ(t->getStatusMessage(), c.message);
        // Every counter kind from 0 to 6 is checked: the row's kind must be 1 and all others 0.
        for (int32_t kind = 0; kind <= 6; ++kind) {
            EXPECT_EQ(logger->getCount(kind), kind == c.kind ? 1 : 0) << "kind " << kind;
        }
    }
}

TEST_F(FlashTaskTest, TheWorstOutcomeWinsAndEqualStatusesKeepTheFirstMessage)
{
    // D2's failure (107) is worse than the deferred successes (21), so it sets the task's status
    // and message even though D3 runs after it. All three devices are still flashed.
    auto mixed = task({"D1", "D2", "D3"});
    mixed->outcomes["D1"] = throws<FlashTask::DeferredFlashSuccessException>("one");
    mixed->outcomes["D2"] = throws<FlashTask::FlashFailedException>("two");
    mixed->outcomes["D3"] = throws<FlashTask::DeferredFlashSuccessException>("three");
    mixed->run();
    EXPECT_EQ(mixed->status, 107);
    EXPECT_EQ(mixed->getStatusMessage(), "Flash failed\n\ttwo");
    EXPECT_EQ(mixed->flashed, (std::vector<std::string>{"D1", "D2", "D3"}));
    // Each device keeps its own outcome in its flash log.
    EXPECT_EQ(dynamic_cast<hal::FlashDeviceBase*>(node("D2"))->flashLog, "Flash failed\n\ttwo\n");
    EXPECT_EQ(dynamic_cast<hal::FlashDeviceBase*>(node("D3"))->flashLog,
              "Deferred flashes will be performed on next system reboot\n\tthree\n");

    // Two equal statuses: the first device's message stays, shown by the detail "one" rather than
    // "two".
    auto same = task({"D1", "D2"});
    same->outcomes["D1"] = throws<FlashTask::DeferredFlashSuccessException>("one");
    same->outcomes["D2"] = throws<FlashTask::DeferredFlashSuccessException>("two");
    same->run();
    EXPECT_EQ(same->status, 21);
    EXPECT_EQ(same->getStatusMessage(), "Deferred flashes will be performed on next system reboot\n\tone");
    // The counts were not cleared between the two tasks, so this is 2 from D1 and D3 above plus 2
    // here.
    EXPECT_EQ(logger->getCount(ComponentLogger::countRebootNeeded), 4);
}

TEST_F(FlashTaskTest, BannersOfOneDevice)
{
    // An image named for MODEL1 at 2.00 supplies the target version in the banners; the drive's
    // current version is 1.00.
    addImage(flashtest::firmwareFileName("disk", "MODEL1", "2.00"), "IMAGE");
    auto t = task({"D1"});
    t->outcomes["D1"] = throws<FlashTask::ImmediateFlashSuccessException>();
    const std::string description = node("D1")->print(); // before the flash log grows
    t->run();
    // The banners in the engineering log are framed by lines of 59 '=' characters.
    const std::string rule(59, '=');
    EXPECT_EQ(console(), "Flashing " + name("D1") + " [ 1.00 -> 2.00 ]\nNDU flashing completed successfully\n");
    const std::string log = engineeringLog();
    // The begin banner is two rules, the device description, then one rule. The description must
    // match the print taken before the run.
    EXPECT_NE(log.find("\n" + rule + "\n" + rule + "\nFlashing device: " + description + "\n" + rule + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" Complete flash, status 20\nNDU flashing completed successfully\n"), std::string::npos);
    EXPECT_NE(log.find("\n" + rule + "\nCompleted flash of device: "), std::string::npos);
    EXPECT_NE(log.find("NDU flashing completed successfully\n" + rule + "\n" + rule + "\n"), std::string::npos);
    EXPECT_NE(log.find("Escalating flash error status\n"), std::string::npos);
    // The host text carries the begin entry with model, location and both versions, and the
    // completion with status 20.
    const std::string hostText = host();
    EXPECT_NE(hostText.find(" Begin flash\nModel: MODEL1\nLocation: " + name("D1") +
                            "\nCurrent firmware 1.00, flashing to 2.00\n"),
              std::string::npos)
        << hostText;
    EXPECT_NE(hostText.find(" Complete flash, status 20\n"), std::string::npos);
}

// With the interrupt already requested, no device is flashed. Each device is logged as cancelled
// and counted as interrupted, so the count is 2. Neither a begin banner nor a completion is
// written.
TEST_F(FlashTaskTest, AnInterruptBeforeTheFirstDeviceCancelsEveryDevice)
{
    auto t = task({"D1", "D2"});
    t->outcomes["D1"] = throws<FlashTask::ImmediateFlashSuccessException>();
    FlashTask::interruptRequested = true;
    t->run();
    EXPECT_TRUE(t->flashed.empty());
    EXPECT_EQ(t->status, 102);
    EXPECT_EQ(t->getStatusMessage(), "Flashing interrupted");
    EXPECT_EQ(logger->getCount(ComponentLogger::countInterrupted), 2);
    EXPECT_EQ(console(), ""); // no begin banner
    const std::string log = engineeringLog();
    EXPECT_NE(log.find("Canceling Flash of <" + name("D1") + ">\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Canceling Flash of <" + name("D2") + ">\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Completed flash"), std::string::npos);
}

// An interrupt raised during D1's flash leaves D1's outcome counted, as one reboot-needed. It
// cancels only D2, counted as one interrupted. The interrupted status 102 outranks D1's 21.
TEST_F(FlashTaskTest, AnInterruptDuringAFlashCancelsOnlyTheDevicesNotYetBegun)
{
    auto t = task({"D1", "D2"});
    t->outcomes["D1"] = [](hal::DeviceBase*) {
        // Calls the handler directly with a signal number. It prints the notice to stderr and sets
        // the request that the loop checks before D2.
        FlashTask::interruptHandler(2);
        throw FlashTask::DeferredFlashSuccessException("t", 1);
    };
    testing::internal::CaptureStderr();
    t->run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nInterrupt detected, please wait while any active flash operations complete...\n");
    EXPECT_EQ(t->flashed, std::vector<std::string>{"D1"});
    EXPECT_EQ(t->status, 102);
    EXPECT_EQ(logger->getCount(ComponentLogger::countRebootNeeded), 1);
    EXPECT_EQ(logger->getCount(ComponentLogger::countInterrupted), 1);
}

// Installing the handler clears the flag, and raising SIGINT then sets it. Removing the handler
// clears the flag and restores the handler that was there before. The round is done twice to show
// the pair can be repeated.
TEST_F(FlashTaskTest, InstallingTheInterruptHandlerClearsTheFlagAndRemovingRestoresThePrevious)
{
    // Static, because a lambda passed to std::signal cannot capture and must convert to a plain
    // function pointer.
    static int previousCalls = 0;
    std::signal(SIGINT, [](int) { ++previousCalls; });
    for (int round = 0; round < 2; ++round) {
        FlashTask::interruptRequested = true;
        FlashTask::installInterruptHandler();
        EXPECT_FALSE(FlashTask::interruptRequested);
        testing::internal::CaptureStderr();
        std::raise(SIGINT);
        // 79 is the length of the notice checked in the previous test: the text plus its leading
        // and trailing newlines.
        EXPECT_EQ(testing::internal::GetCapturedStderr().size(), 79u);
        EXPECT_TRUE(FlashTask::interruptRequested);
        FlashTask::removeInterruptHandler();
        EXPECT_FALSE(FlashTask::interruptRequested);
        // After removal the signal reaches the earlier handler, so previousCalls rises by one per
        // round and the task's flag stays false.
        std::raise(SIGINT);
        EXPECT_EQ(previousCalls, round + 1);
        EXPECT_FALSE(FlashTask::interruptRequested);
    }
    // Restores the default action so later tests do not count into previousCalls.
    std::signal(SIGINT, SIG_DFL);
}

// A std::exception thrown from the device loop is caught by run(). run() prints the error to
// stderr, ends with status 140 and a message naming run(), and still sends exactly one pause and
// one resume to C1.
TEST_F(FlashTaskTest, AStandardExceptionEscapingTheLoopEndsTheTaskAsAFailure)
{
    auto t = task({"D1"});
    t->devicesBody = [] { throw std::runtime_error("lost"); };
    testing::internal::CaptureStderr();
    t->run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unexpected exception in FlashTask::run(): lost\n");
    EXPECT_EQ(t->status, 140);
    EXPECT_EQ(t->getStatusMessage(), "Unexpected exception in FlashTask::run(): lost");
    EXPECT_EQ(backgroundCommands(), (std::vector<std::string>{"BMIC_Pause C1", "BMIC_Resume C1"}));

    // A worse status stays, with its message.
    auto worse = task({"D1"});
    // The status is escalated to 150 before the throw. The later 140 does not replace a worse
    // status, so 150 keeps its message.
    worse->devicesBody = [&worse, this] {
        worse->escalateStatus(node("D1"), 150, "Internal error");
        throw std::runtime_error("lost");
    };
    testing::internal::CaptureStderr();
    worse->run();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(worse->status, 150);
    EXPECT_EQ(worse->getStatusMessage(), "Internal error");
}

// An exception outside the std::exception family leaves run() and reaches the caller, after the
// status is set to 140. D2 is never reached, and the controller pause is still resumed.
TEST_F(FlashTaskTest, AnExceptionOutsideTheStandardFamilyEndsTheTaskAndReachesTheWorker)
{
    auto t = task({"D1", "D2"});
    t->outcomes["D1"] = [](hal::DeviceBase*) { throw 7; };
    EXPECT_THROW(t->run(), int);
    EXPECT_EQ(t->status, 140);
    EXPECT_EQ(t->flashed, std::vector<std::string>{"D1"});
    // The background activity was resumed on the way out.
    EXPECT_EQ(backgroundCommands(), (std::vector<std::string>{"BMIC_Pause C1", "BMIC_Resume C1"}));
}

// A task with no devices sends no command at all, not even a pause. It ends with status 0 and an
// empty device list in its summary.
TEST_F(FlashTaskTest, AnEmptyTaskPausesNothing)
{
    auto t = task({});
    t->run();
    EXPECT_TRUE(api.commands.empty());
    EXPECT_EQ(t->status, 0);
    EXPECT_EQ(t->toString(), "Devices []: 0\n");
}

// Before each flash the task checks the device again: a device no longer present or no longer OK
// is refused with 103. The ignore option lets a FAILED device through.
TEST_F(FlashTaskTest, ThePreFlashCheckRefusesVanishedAndUnhealthyDevices)
{
    struct Case {
        const char* id;
        std::function<void()> change;
        bool ignoreStatus;
        int32_t status;
        std::string message;
        std::string logLine;
    };
    // The option case comes last: options stay given.
    const Case cases[] = {
        {"D1", [this] { api.remove("D1"); }, false, 103,
         "Cancelled queued flashes, if any\n\tDevice is no longer detected on system.",
         " is no longer detected on system\n"},
        {"D2", [this] { api.set("D2", api.PhysicalDriveAttrStatus, "FAILED"); }, false, 103,
         "Cancelled queued flashes, if any\n\tThe device status is no longer OK.", " is now FAILED\n"},
        {"D3", [this] { api.set("D3", api.PhysicalDriveAttrStatus, "FAILED"); }, true, 20,
         "NDU flashing completed successfully", " is now FAILED but ignoring....\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // giveOptions adds to options that stay given, so the case that sets the option is last in
        // the table.
        if (c.ignoreStatus) {
            giveOptions({"/force-ignore-bad-dev-status"});
        }
        // The change comes after build() and before the task runs, so only the pre-flash check can
        // notice it.
        c.change();
        auto t = task({c.id});
        t->outcomes[c.id] = throws<FlashTask::ImmediateFlashSuccessException>();
        t->run();
        EXPECT_EQ(t->status, c.status);
        EXPECT_EQ(t->getStatusMessage(), c.message);
        EXPECT_NE(engineeringLog().find(name(c.id) + c.logLine), std::string::npos) << engineeringLog();
        // Only the case that ends in status 20 reaches the scripted flash.
        EXPECT_EQ(t->flashed.size(), c.status == 20 ? 1u : 0u);
    }
}

// The time-out is read inside the flash and again after the run; both must be 120 s. D1 must be
// re-enumerated twice, once by the check before the flash and once by the check after it.
TEST_F(FlashTaskTest, TheCheckRefreshesTheDeviceAndLeavesTheLongTimeout)
{
    auto t = task({"D1"});
    double timeoutDuringFlash = 0;
    t->outcomes["D1"] = [&](hal::DeviceBase*) {
        timeoutDuringFlash = t->timeout();
        throw FlashTask::ImmediateFlashSuccessException("t", 1);
    };
    t->run();
    EXPECT_EQ(timeoutDuringFlash, 120.0);
    EXPECT_EQ(t->timeout(), 120.0);
    // The check before the flash and the re-check after it.
    EXPECT_EQ(std::count(api.refreshed.begin(), api.refreshed.end(), "reenumerate D1"), 2);
}

// Removing D1 inside its flash makes the check after the flash fail. That failure is printed to
// the console, but the task keeps the deferred status 21 and its message.
TEST_F(FlashTaskTest, TheReCheckAfterTheFlashIsReportedButKeepsTheStatus)
{
    auto t = task({"D1"});
    t->outcomes["D1"] = [this](hal::DeviceBase*) {
        api.remove("D1");
        throw FlashTask::DeferredFlashSuccessException("t", 1);
    };
    t->run();
    EXPECT_EQ(t->status, 21);
    EXPECT_EQ(t->getStatusMessage(), "Deferred flashes will be performed on next system reboot");
    EXPECT_NE(console().find("Cancelled queued flashes, if any\n\tDevice is no longer detected on system.\n"),
              std::string::npos)
        << console();
}

TEST_F(FlashTaskTest, ADeviceWithoutInterfaceIsAnInternalError)
{
    // Both disks are made outside the built tree: one without an interface, the other with an
    // interface but only an empty name attribute added.
    hal::FlashDevice::Disk orphan("D9", nullptr);
    hal::FlashDevice::Disk hostless("D8", &api);
    api.add("D8", "", api.PhysicalDriveAttrNameType);
    for (hal::DeviceBase* device : {static_cast<hal::DeviceBase*>(&orphan), static_cast<hal::DeviceBase*>(&hostless)}) {
        SCOPED_TRACE(device->getId());
        ScriptedTask t({device}, decoder, imageDirectory, &description, nullptr, logger.get(), &options);
        t.run();
        EXPECT_TRUE(t.flashed.empty());
        EXPECT_EQ(t.status, 150);
        // rfind(..., 0) == 0 checks that the message begins with this text, whatever detail
        // follows.
        EXPECT_EQ(t.getStatusMessage().rfind("Internal error\n\tInvalid NULL device node or HW interface", 0), 0u)
            << t.getStatusMessage();
    }
}

TEST_F(FlashTaskTest, ImagesAreLoadedOncePerFileAndRetriedOnce)
{
    // D1 and D2 share the MODEL1 file, while D3 has its own MODEL2 file.
    addImage(flashtest::firmwareFileName("disk", "MODEL1", "2.00"), "IMAGE");
    addImage(flashtest::firmwareFileName("disk", "MODEL2", "3.00"), "OTHER IMAGE");
    auto t = task({"D1", "D2", "D3"});
    std::vector<std::string> images;
    const Outcome load = [&](hal::DeviceBase* device) {
        ImageInterface* image = t->getImage(device);
        // Copies the image's bytes into a string, so the contents can be compared as text.
        images.emplace_back(reinterpret_cast<const char*>(image->data()), image->size());
        throw FlashTask::ImmediateFlashSuccessException("t", 1);
    };
    t->outcomes = {{"D1", load}, {"D2", load}, {"D3", load}};
    t->run();
    EXPECT_EQ(t->status, 20);
    EXPECT_EQ(images, (std::vector<std::string>{"IMAGE", "IMAGE", "OTHER IMAGE"}));
    const std::string log = engineeringLog();
    EXPECT_NE(log.find("Using firmware image C:\\fw\\" + flashtest::firmwareFileName("disk", "MODEL1", "2.00") + "\n"),
              std::string::npos)
        << log;
    // The second drive of the model reuses the loaded image.
    EXPECT_EQ(std::count(images.begin(), images.end(), "IMAGE"), 2);
    size_t sizes = 0;
    // Counts every "Firmware Image Size " line. Two lines mean each of the two files was loaded
    // once, with D2 reusing the image already loaded for D1.
    for (size_t at = log.find("Firmware Image Size "); at != std::string::npos;
         at = log.find("Firmware Image Size ", at + 1)) {
        ++sizes;
    }
    EXPECT_EQ(sizes, 2u);
    // 11 is the length of "OTHER IMAGE", so the MODEL2 file's size was logged.
    EXPECT_NE(log.find("Firmware Image Size 11\n"), std::string::npos);

    // A first failed lookup is retried once, after a warning.
    auto retried = task({"D1"});
    // failedLookups is set inside the flash, so the image search that getImage makes fails once.
    // The warning is logged, and the retry finds the 5-byte "IMAGE".
    retried->outcomes["D1"] = [&](hal::DeviceBase* device) {
        retried->failedLookups = 1;
        EXPECT_EQ(retried->getImage(device)->size(), 5u);
        throw FlashTask::ImmediateFlashSuccessException("t", 1);
    };
    retried->run();
    EXPECT_EQ(retried->status, 20);
    EXPECT_NE(engineeringLog().find("WARNING: First attempt to read/decode FW failed! Trying again...\n"),
              std::string::npos);
}

TEST_F(FlashTaskTest, AMissingOrEmptyImageIsAnInternalError)
{
    // Two files, so that neither is taken as the directory's only image.
    addImage(flashtest::firmwareFileName("disk", "MODEL2", "3.00"), "");
    // The MODEL2 file is empty and the controller file is not a disk image, so D1 finds no file
    // while D3 finds an empty one.
    addImage(flashtest::firmwareFileName("ctrl", "", "5.00"), "CTRL");
    struct Case {
        const char* id;
        std::string message;
    };
    const Case cases[] = {
        {"D1", "Internal error\n\tFailed to find FW Image"},
        {"D3", "Internal error\n\tFailed to read FW Image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto t = task({c.id});
        // This outcome throws no success, so any status comes from getImage. D1 fails to find its
        // image and D3 fails to read its empty file, both with 150.
        t->outcomes[c.id] = [&](hal::DeviceBase* device) { t->getImage(device); };
        t->run();
        EXPECT_EQ(t->status, 150);
        EXPECT_EQ(t->getStatusMessage(), c.message);
    }
    // Without a file of its own the version is the component's.
    auto t = task({"D1"});
    // D1 has no file of its own, so imageVersion gives the component's 1.00. D3's version, 3.00,
    // comes from its file's name.
    EXPECT_EQ(t->imageVersion(node("D1")), "1.00");
    EXPECT_EQ(t->imageVersion(node("D3")), "3.00");
}

TEST_F(FlashTaskTest, TheSummaryListsTheDevicesAndIndentsTheMessage)
{
    auto t = task({"D1", "D2"});
    t->outcomes["D2"] = throws<FlashTask::FlashFailedException>("two\nlines");
    t->run();
    // D1 has no outcome, so its 150 outranks D2's 107 and sets the message. Device names after the
    // first are indented nine spaces to align under "Devices [". Each message line is indented two
    // spaces.
    EXPECT_EQ(t->toString(), "Devices [" + name("D1") + "\n         " + name("D2") +
                                 "]: 150\n  Internal error\n  \tFlash did not report any status\n");
    EXPECT_EQ(t->getDevices(), (std::vector<hal::DeviceBase*>{node("D1"), node("D2")}));

    auto failed = task({"D2"});
    failed->outcomes["D2"] = throws<FlashTask::FlashFailedException>("two\nlines");
    failed->run();
    // A detail of two lines keeps its line break in the summary, and each of its lines gets the
    // two-space indent.
    EXPECT_EQ(failed->toString(), "Devices [" + name("D2") + "]: 107\n  Flash failed\n  \ttwo\n  lines\n");
}

TEST_F(FlashTaskTest, TasksOnOneControllerShareOnePause)
{
    {
        // The first holder on C1 sends the pause. The nested second holder sends nothing, and its
        // end sends no resume while the first still holds.
        FlashTask::BackgroundActivityControl first(node("C1"));
        {
            FlashTask::BackgroundActivityControl second(node("C1"));
        }
        EXPECT_EQ(backgroundCommands(), std::vector<std::string>{"BMIC_Pause C1"});
    }
    EXPECT_EQ(backgroundCommands(), (std::vector<std::string>{"BMIC_Pause C1", "BMIC_Resume C1"}));

    // A refused pause is asked for again by the next task, and the resume
    // still goes out when the last one ends.
    api.commands.clear();
    // With every pause refused, the second holder asks for the pause again. The resume is still
    // sent when the last holder ends.
    api.failing = {"BMIC_Pause"};
    {
        FlashTask::BackgroundActivityControl first(node("C1"));
        FlashTask::BackgroundActivityControl second(node("C1"));
    }
    EXPECT_EQ(backgroundCommands(), (std::vector<std::string>{"BMIC_Pause C1", "BMIC_Pause C1", "BMIC_Resume C1"}));
    api.failing.clear();
    api.commands.clear();
    {
        // After the refused pauses the count is back to zero, so a new holder sends one pause and
        // one resume.
        FlashTask::BackgroundActivityControl later(node("C1"));
    }
    EXPECT_EQ(backgroundCommands(), (std::vector<std::string>{"BMIC_Pause C1", "BMIC_Resume C1"}));

    // No controller, nothing to pause.
    api.commands.clear();
    {
        // A holder with no controller sends no command.
        FlashTask::BackgroundActivityControl none(nullptr);
    }
    EXPECT_TRUE(api.commands.empty());
}

TEST_F(FlashTaskTest, TheTaskFlashesOnThePoolAndIsKilledWhenItStalls)
{
    // patient sleeps 100 s, within the 120 s limit; quick returns at once; stalled sleeps 1000 s
    // and must be killed.
    auto patient = task({"D1"});
    patient->outcomes["D1"] = [](hal::DeviceBase*) {
        Sleep(100 * 1000); // within the check's 120 s
        throw FlashTask::ImmediateFlashSuccessException("t", 1);
    };
    auto quick = task({"D3"});
    quick->outcomes["D3"] = throws<FlashTask::DeferredFlashSuccessException>();
    auto stalled = task({"D2"});
    stalled->outcomes["D2"] = [](hal::DeviceBase*) { Sleep(1000 * 1000); };

    const ULONGLONG start = GetTickCount64();
    testing::internal::CaptureStderr();
    const bool result = runOnPool({patient.get(), quick.get(), stalled.get()});
    const std::string errors = testing::internal::GetCapturedStderr();
    // Waits until the killed thread has finished unwinding, so every command it could send is
    // recorded before the checks.
    while (plat::abandonedThreadCount() != 0) {
        Sleep(1);
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(patient->status, 20);
    EXPECT_EQ(stalled->status, 140);
    EXPECT_EQ(quick->status, 21);
    EXPECT_NE(errors.find(" Timed Out; Killing...\n"), std::string::npos) << errors;
    // Less than 400 s in all shows the pool did not wait out the stalled task's 1000 s sleep.
    EXPECT_LT(GetTickCount64() - start, 400u * 1000u);
    // The killed task's resume, sent as its worker unwound, never reached
    // the controller: a killed thread's device I/O fails.
    EXPECT_EQ(backgroundCommands(), (std::vector<std::string>{"BMIC_Pause C1", "BMIC_Resume C1", "BMIC_Pause C1",
                                                              "BMIC_Resume C1", "BMIC_Pause C1"}));
}

// A holder whose thread is killed while it holds the pause and then leaves
// its scope normally keeps its count; the clean-up after the run has the
// storage interface resume what is paused and clears the count, so the next
// task pauses the controller again.
TEST_F(FlashTaskTest, TheCleanUpClearsTheCountOfAKilledHolder)
{
    // Shared with the thread: holding tells the test the pause is held, and released lets the loop
    // end.
    struct Holder {
        hal::DeviceBase* controller;
        std::atomic<bool> holding{false};
        std::atomic<bool> released{false};
    } holder{node("C1")};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID argument) -> DWORD {
            auto* h = static_cast<Holder*>(argument);
            // The guard pauses C1. The loop below makes no calls, so the thread is busy at a known
            // point when it is killed.
            FlashTask::BackgroundActivityControl guard(h->controller);
            h->holding = true;
            while (!h->released) {
                // No call of the stand-in until the scope ends.
            }
            return 0;
        },
        &holder, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The kill must come after the pause has been sent.
    while (!holder.holding) {
        std::this_thread::yield();
    }
    // The thread is killed while it holds the pause, so its guard never runs its resume and the
    // count for C1 stays raised.
    TerminateThread(thread, 1);
    holder.released = true;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(backgroundCommands(), std::vector<std::string>{"BMIC_Pause C1"});

    // resumeAll with the interface sends "resumeOutstandingPauses" and clears the counts.
    FlashTask::BackgroundActivityControl::resumeAll(&api);
    EXPECT_EQ(api.commandNames().back(), "resumeOutstandingPauses");
    {
        // With the count cleared, the new holder sends its own pause before its resume, giving a
        // second pause after the killed holder's.
        FlashTask::BackgroundActivityControl next(node("C1"));
    }
    EXPECT_EQ(backgroundCommands("C1"),
              (std::vector<std::string>{"BMIC_Pause C1", "BMIC_Pause C1", "BMIC_Resume C1"}));
}

// A task for drives only: other nodes are refused before any flash.
class DriveTask : public Ostrel::DeviceFlashTask<hal::FlashDevice::Disk> {
public:
    using DeviceFlashTask::DeviceFlashTask;
    // Every drive the task accepts ends deferred, so D1 counts one reboot-needed.
    void flashTypedDevice(hal::FlashDevice::Disk*) override { throw DeferredFlashSuccessException("t", 1); }
};

TEST_F(FlashTaskTest, ADeviceTaskFlashesOnlyItsNodeClass)
{
    // S1 is not a Disk, so it is refused with 150 and a type message, while D1 is flashed.
    auto t = makeTask<DriveTask>({"D1", "S1"});
    t->run();
    EXPECT_EQ(t->status, 150);
    EXPECT_EQ(t->getStatusMessage(), "Internal error\n\tDevice " + name("S1") + " of type 2 is not a flashable device");
    EXPECT_EQ(logger->getCount(ComponentLogger::countRebootNeeded), 1);
}

} // namespace
