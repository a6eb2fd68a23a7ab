/*
 * Tests SafeTask's heartbeat bookkeeping, then its supervision on a one-worker TaskPool under a
 * virtual clock. The first test checks how each form of beat changes the count, time-out and
 * status text. The pool tests check that a task that keeps beating runs to its end, and that one
 * that goes silent past its time-out is killed with a message on stderr. BodyTask runs a body
 * supplied by the test and records whether it returned.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "os_common/threads/SafeTask.h"
#include "os_common/threads/TaskPool.h"
#include "os_common/threads/TaskQueue.h"
#include "os_dep_windows/synchronization/CommonMutex.h"
#include "os_dep_windows/threads/CommonThread.h"
#include "platform/clock.h"
#include "platform/testing.h"
#include "platform/thread.h"

namespace {

// A heartbeat task whose body the test gives.
class BodyTask : public SafeTask<CommonMutex> {
public:
    explicit BodyTask(std::function<void(BodyTask&)> body = {}) : body_(std::move(body)) {}
    void run() override
    {
        if (body_) {
            body_(*this);
        }
        // Set only when the body returns, so a killed task leaves it false.
        returned = true;
    }
    bool returned = false;

private:
    std::function<void(BodyTask&)> body_;
};

TEST(SafeTask, BeatsCountLabelAndTimeout)
{
    BodyTask task;
    EXPECT_EQ(task.beatCount(), 0u);
    EXPECT_EQ(task.timeout(), 30.0);
    EXPECT_EQ(task.statusText(), "");

    struct Step {
        const char* label;
        std::function<uint64_t()> beat;
        double timeout;
        std::string status;
    };
    // The steps run in order on one task, so time-out and text carry over. A negative time-out
    // keeps the previous one, a label gives label:count with the count cut to 32 bits (0x100000007
    // gives 7), and a plain beat clears the text.
    const Step steps[] = {
        {"labelled with time-out", [&] { return task.beat(600.0, "download", 4000000000u); }, 600.0,
         "download:4000000000"},
        {"negative time-out keeps it", [&] { return task.beat(-1.0); }, 600.0, ""},
        {"label keeps the time-out", [&] { return task.beat("chunk", uint64_t{0x100000007}); }, 600.0, "chunk:7"},
        {"time-out 0 means none", [&] { return task.beat(0.0); }, 0.0, ""},
        {"labelled, negative time-out", [&] { return task.beat(-5.0, "step", 2u); }, 0.0, "step:2"},
        {"plain beat clears the text", [&] { return task.beat(); }, 0.0, ""},
    };
    uint64_t count = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        EXPECT_EQ(step.beat(), ++count);
        EXPECT_EQ(task.beatCount(), count);
        EXPECT_EQ(task.timeout(), step.timeout);
        EXPECT_EQ(task.statusText(), step.status);
    }
    task.resetBeats();
    EXPECT_EQ(task.beatCount(), 0u);
    EXPECT_EQ(task.timeout(), 0.0);
    EXPECT_EQ(task.beat(), 1u);
}

class SafeTaskOnPool : public testing::Test {
protected:
    bool run(BodyTask& task)
    {
        TaskQueue queue;
        queue.push(&task);
        TaskPool<CommonThread> pool(1, true);
        // Stderr is captured so the silent-task test can look for the kill message.
        testing::internal::CaptureStderr();
        const bool result = pool.run(&queue);
        errors = testing::internal::GetCapturedStderr();
        // Waits until abandoned threads are gone, so a killed worker does not outlive the task it
        // was running.
        while (plat::abandonedThreadCount() != 0) {
            Sleep(1);
        }
        return result;
    }

    plat::test::VirtualClockScope clock;
    std::string errors;
};

TEST_F(SafeTaskOnPool, ATaskThatBeatsWithinItsTimeoutRunsToItsEnd)
{
    BodyTask task([](BodyTask& self) {
        for (int i = 0; i < 10; ++i) {
            Sleep(20 * 1000);
            self.beat("step", static_cast<uint64_t>(i));
        }
    });
    EXPECT_TRUE(run(task));
    EXPECT_TRUE(task.returned);
    // The worker reset the count before the run and beat once after it.
    EXPECT_EQ(task.beatCount(), 11u);
}

TEST_F(SafeTaskOnPool, ASilentTaskIsKilledAfterItsTimeout)
{
    const ULONGLONG start = GetTickCount64();
    BodyTask task([](BodyTask& self) {
        self.beat(10.0, "waiting", 3u);
        // Sleeps far past the 10-second time-out without beating again.
        Sleep(1000 * 1000);
    });
    EXPECT_FALSE(run(task));
    EXPECT_FALSE(task.returned);
    EXPECT_NE(errors.find(" @ waiting:3 Timed Out; Killing...\n"), std::string::npos) << errors;
    // Ten seconds of silence and a few monitor passes, not the whole sleep.
    EXPECT_LE(GetTickCount64() - start, 20u * 1000u);
}

} // namespace
