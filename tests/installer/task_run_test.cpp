// The installer's run of its flash tasks on the pool: the console-interrupt
// handler in place only while they run, and the time-out monitor that the
// "force-ignore-timeouts" option turns off.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os_common/flash/FlashTask.h"
#include "os_common/image/Decoder.h"
#include "os_common/installer/Installer.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "startup_fixture.h"

namespace {

using Ostrel::FlashTask;

// A task without devices whose run is what the test scripts.
class ScriptedRun : public FlashTask {
public:
    ScriptedRun(std::function<void()> body, ComponentLogger* logger)
        : FlashTask(hal::DeviceSet(), Ostrel::Decoder(0, 0, 64, nullptr), ".", nullptr, nullptr, logger, nullptr),
          body_(std::move(body))
    {
    }

    void flashDevice(hal::DeviceBase*) override {}
    void flashDevices() override { body_(); }

private:
    std::function<void()> body_;
};

class TaskRun : public installertest::InstallerFixture {
protected:
    void SetUp() override
    {
        InstallerFixture::SetUp();
        FlashTask::interruptRequested = false;
    }

    void TearDown() override
    {
        FlashTask::interruptRequested = false;
        tasks.clear();
        InstallerFixture::TearDown();
    }

    void add(std::function<void()> body)
    {
        tasks.push_back(std::make_unique<ScriptedRun>(std::move(body), logger.get()));
    }

    plat::test::VirtualClockScope clock;
    Ostrel::Installer::TaskList tasks;
};

// Counted by the host process's own handler (lock-free, so safe in a handler).
std::atomic<int> previousHandlerCalls{0};

// A request left from before the run is cleared as the run starts; one made
// during the run reaches every later task; after the run the flag is clear
// and an interrupt reaches the host process's own handler again.
TEST_F(TaskRun, TheInterruptHandlerIsInPlaceOnlyWhileTheTasksRun)
{
    previousHandlerCalls = 0;
    std::signal(SIGINT, [](int) { ++previousHandlerCalls; });
    parse({});
    std::vector<bool> seen;
    add([&seen] {
        seen.push_back(FlashTask::interruptRequested);
        std::raise(SIGINT);
    });
    add([&seen] { seen.push_back(FlashTask::interruptRequested); });
    FlashTask::interruptRequested = true;

    testing::internal::CaptureStderr();
    EXPECT_TRUE(installer->runTasks(tasks));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nInterrupt detected, please wait while any active flash operations complete...\n");
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_FALSE(FlashTask::interruptRequested);
    EXPECT_EQ(previousHandlerCalls, 0);

    std::raise(SIGINT);
    EXPECT_EQ(previousHandlerCalls, 1);
    EXPECT_FALSE(FlashTask::interruptRequested);
    std::signal(SIGINT, SIG_DFL);
}

class StalledTask : public TaskRun, public testing::WithParamInterface<bool> {
};

INSTANTIATE_TEST_SUITE_P(TimeOutsIgnored, StalledTask, testing::Bool());

// A task silent far past its time-out is killed unless the option lets it
// run on; either way the task after it runs, on a fresh worker after a kill.
TEST_P(StalledTask, IsKilledUnlessTimeOutsAreIgnored)
{
    const bool ignored = GetParam();
    parse(ignored ? std::vector<std::string>{"/force-ignore-timeouts"} : std::vector<std::string>{});
    bool laterRan = false;
    add([] { Sleep(1000 * 1000); });
    add([&laterRan] { laterRan = true; });

    testing::internal::CaptureStderr();
    EXPECT_EQ(installer->runTasks(tasks), ignored);
    const std::string errors = testing::internal::GetCapturedStderr();
    while (plat::abandonedThreadCount() != 0) {
        Sleep(1);
    }
    EXPECT_TRUE(laterRan);
    EXPECT_EQ(errors.find(" Timed Out; Killing...\n") == std::string::npos, ignored) << errors;
    EXPECT_FALSE(FlashTask::interruptRequested);
}

} // namespace
