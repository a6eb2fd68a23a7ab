/*
 * Tests TaskQueue, TaskWorker and TaskPool<CommonThread> under a virtual clock, so elapsed times
 * come out as exact milliseconds. TestTask records when it started, how often it ran, whether its
 * body returned and how many plain beats it got. The pool's monitor checks the workers in passes 2
 * s apart; the expected times are built from those passes. A task that never beats within its
 * time-out is marked, killed at a later pass, and a fresh worker takes the rest of the queue.
 * Tests that kill a thread wait until the killed thread has unwound before their tasks go out of
 * scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "os_common/threads/CommonLock.h"
#include "os_common/threads/TaskPool.h"
#include "os_common/threads/TaskQueue.h"
#include "os_dep_windows/synchronization/CommonMutex.h"
#include "os_dep_windows/threads/CommonThread.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/testing.h"
#include "platform/thread.h"

namespace {

using Pool = TaskPool<CommonThread>;

// A task with a locked heartbeat whose body is given by the test. It records
// the virtual time at which it started and whether its body returned.
class TestTask : public TaskInterface {
public:
    // An empty body makes run a no-op apart from its bookkeeping; the time-out is stored as given,
    // negative values included, while the beat overloads only accept time-outs of zero or more.
    explicit TestTask(std::function<void(TestTask&)> body = {}, double timeoutSeconds = 30.0)
        : body_(std::move(body)), timeout_(timeoutSeconds) {}

    // Every beat overload takes mutex_, since the worker, the monitor and the task body can all
    // touch the heartbeat state at once.
    uint64_t beat(double timeout, const std::string& label, uint32_t value) override
    {
        CommonLock lock(&mutex_, true);
        if (timeout >= 0) {
            timeout_ = timeout;
        }
        // The status text is "label:value", e.g. "flashing:7", which is how it shows up in the
        // kill message.
        status_ = label + ":" + std::to_string(value);
        return ++beats_;
    }
    uint64_t beat(double timeout) override
    {
        CommonLock lock(&mutex_, true);
        if (timeout >= 0) {
            timeout_ = timeout;
        }
        status_.clear();
        return ++beats_;
    }
    uint64_t beat(const std::string& label, uint64_t value) override
    {
        CommonLock lock(&mutex_, true);
        // The 64-bit value is cut to 32 bits before formatting, the same as the other labelled
        // overload.
        status_ = label + ":" + std::to_string(static_cast<uint32_t>(value));
        return ++beats_;
    }
    uint64_t beat() override
    {
        CommonLock lock(&mutex_, true);
        status_.clear();
        // Only this overload counts in totalBeats, so the test can count the worker's beat after
        // each run separately from labelled beats.
        ++totalBeats;
        return ++beats_;
    }
    void resetBeats() override
    {
        CommonLock lock(&mutex_, true);
        beats_ = 0;
    }
    uint64_t beatCount() override
    {
        CommonLock lock(&mutex_, true);
        return beats_;
    }
    double timeout() override
    {
        CommonLock lock(&mutex_, true);
        return timeout_;
    }
    std::string statusText() override
    {
        CommonLock lock(&mutex_, true);
        return status_;
    }
    void run() override
    {
        // Relative to origin, so startedAt is the virtual time since the test or case began.
        startedAt = GetTickCount64() - origin;
        runs++;
        if (body_) {
            body_(*this);
        }
        // Not reached when the body throws or the thread is killed, so returned tells a finished
        // body from one that was cut off.
        returned = true;
    }

    // Shared by every TestTask; reset by SetUp, and again by tests that loop over cases.
    static inline ULONGLONG origin = 0;
    std::atomic<ULONGLONG> startedAt{0};
    std::atomic<int> runs{0};
    std::atomic<bool> returned{false};
    std::atomic<int> totalBeats{0}; // plain beats, the worker's included

private:
    std::function<void(TestTask&)> body_;
    CommonMutex mutex_;
    uint64_t beats_ = 0;
    double timeout_;
    std::string status_;
};

// A body that never beats and blocks until its thread is killed.
struct Hang {
    // Manual-reset event that is never set, so the wait below only ends when the thread is killed.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Hang() { CloseHandle(event); }
    std::function<void(TestTask&)> body()
    {
        return [this](TestTask& task) {
            // One labelled beat before going silent, so the kill message names "flashing:7".
            task.beat("flashing", 7);
            WaitForSingleObject(event, INFINITE);
        };
    }
};

// A body that sleeps without beating, for checks on time-outs and on parallel running.
std::function<void(TestTask&)> silentFor(DWORD milliseconds)
{
    return [milliseconds](TestTask&) { Sleep(milliseconds); };
}

class TaskPoolTest : public ::testing::Test {
protected:
    // The fixture object is created once per test, so origin is set at the start of each test.
    void SetUp() override { TestTask::origin = GetTickCount64(); }
    // A killed worker's thread unwinds on its own; a test that kills waits
    // until it has left the test's tasks before they go.
    static void waitForKilledThreads()
    {
        // Polls until no killed thread is still unwinding; each Sleep lets virtual time move on.
        while (plat::abandonedThreadCount() != 0) {
            Sleep(1);
        }
    }
    ULONGLONG elapsed() const { return GetTickCount64() - TestTask::origin; }

    // Pushes in the given order; the vector is taken by value so callers can pass a brace list.
    static void fill(TaskQueue& queue, std::vector<TestTask*> tasks)
    {
        for (TestTask* task : tasks) {
            queue.push(task);
        }
    }

    plat::test::VirtualClockScope clock;
};

TEST_F(TaskPoolTest, QueuePushesInOrderAndRejectsNull)
{
    TaskQueue queue;
    TestTask a;
    TestTask b;
    queue.push(&a);
    queue.push(&b);
    try {
        queue.push(nullptr);
        FAIL() << "no exception";
    } catch (const TaskQueue::QueueException& e) {
        EXPECT_STREQ(e.what(), "Error accessing task queue\n\tInvalid NULL pointer to task");
        EXPECT_EQ(e.file(), "..\\os_common\\threads\\taskQueue");
    }
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.pop(), &a);
    EXPECT_EQ(queue.pop(), &b);
    // pop on an empty queue returns null instead of blocking.
    EXPECT_EQ(queue.pop(), nullptr);
    EXPECT_TRUE(queue.empty());
    queue.push(&a);
    queue.clear();
    EXPECT_TRUE(queue.empty());
}

unsigned pushLater(void* argument)
{
    // The 5 s sleep is virtual, so waitPop must see at least 5000 ms pass before the push.
    Sleep(5000);
    static_cast<TaskQueue*>(argument)->push(new TestTask);
    return 0;
}

TEST_F(TaskPoolTest, WaitPopWaitsForAPush)
{
    TaskQueue queue;
    CommonThread producer;
    producer.start(&pushLater, &queue);
    TaskInterface* task = queue.waitPop();
    EXPECT_NE(task, nullptr);
    EXPECT_GE(elapsed(), 5000u);
    producer.join();
    // The pushed task was allocated by the producer, so the test deletes it.
    delete task;
}

TEST_F(TaskPoolTest, WorkerWithoutQueueDoesNotStart)
{
    TaskWorker<CommonThread> worker(nullptr);
    try {
        worker.start();
        FAIL() << "no exception";
    } catch (const TaskWorker<CommonThread>::InvalidNullQueueException& e) {
        EXPECT_STREQ(e.what(), "NULL pointer for queue of tasks\n\tTried to start worker without a queue");
        EXPECT_EQ(e.file(), "os_common\\threads\\taskWorkerImpl");
    }
    EXPECT_TRUE(worker.hasState(TaskWorker<CommonThread>::Idle));
    // setState returns the state it replaces; Finished then counts as done but not as joined or
    // dead.
    EXPECT_EQ(worker.setState(TaskWorker<CommonThread>::Finished), TaskWorker<CommonThread>::Idle);
    EXPECT_TRUE(worker.hasState(TaskWorker<CommonThread>::doneMask));
    EXPECT_FALSE(worker.hasState(TaskWorker<CommonThread>::joinedOrDeadMask));
}

TEST_F(TaskPoolTest, NullAndEmptyQueues)
{
    Pool pool(1, true);
    try {
        pool.run(nullptr);
        FAIL() << "no exception";
    } catch (const Pool::InvalidNullTaskQueueException& e) {
        EXPECT_STREQ(e.what(), "Task queue NULL");
        EXPECT_EQ(e.file(), "os_common\\threads\\taskPoolImpl");
    }
    TaskQueue empty;
    EXPECT_TRUE(pool.run(&empty));
    // An empty queue returns at once: no thread starts and no monitor pass runs, so no virtual
    // time passes.
    EXPECT_EQ(elapsed(), 0u); // no monitor pass, no thread
}

TEST_F(TaskPoolTest, RunsEveryTaskInOrderAndLastsAtLeastOnePass)
{
    TaskQueue queue;
    std::vector<int> order;
    TestTask a([&](TestTask&) { order.push_back(1); });
    TestTask b([&](TestTask&) { order.push_back(2); });
    TestTask c([&](TestTask&) { order.push_back(3); });
    fill(queue, {&a, &b, &c});
    Pool pool(1, true);
    EXPECT_TRUE(pool.run(&queue));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // The tasks end at once, but the run still lasts one full monitor pass of 2 s.
    EXPECT_EQ(elapsed(), 2000u);
    EXPECT_TRUE(queue.empty());
    // The worker beats each task once after its run.
    EXPECT_EQ(a.totalBeats, 1);

    // The pool runs again with another queue.
    TaskQueue again;
    TestTask d;
    fill(again, {&d});
    EXPECT_TRUE(pool.run(&again));
    EXPECT_EQ(d.runs, 1);
}

TEST_F(TaskPoolTest, SeveralWorkersShareTheQueue)
{
    TaskQueue queue;
    std::vector<TestTask*> tasks;
    for (int i = 0; i < 6; ++i) {
        tasks.push_back(new TestTask(silentFor(900)));
    }
    fill(queue, tasks);
    Pool pool(3, true);
    EXPECT_TRUE(pool.run(&queue));
    for (TestTask* task : tasks) {
        EXPECT_EQ(task->runs, 1);
        delete task;
    }
    // Six 0.9 s tasks on three workers take 1.8 s, which ends before the first pass at 2 s.
    EXPECT_EQ(elapsed(), 2000u); // two rounds of 0.9 s, in parallel
}

TEST_F(TaskPoolTest, ThrowingTaskIsReportedBeatenAndTheNextRuns)
{
    TaskQueue queue;
    TestTask thrower([](TestTask&) { throw std::runtime_error("boom"); });
    TestTask next;
    fill(queue, {&thrower, &next});
    Pool pool(1, true);
    testing::internal::CaptureStderr();
    const bool result = pool.run(&queue);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result);
    // The pool reports a throwing task on stderr with its message after "!", marks it beaten once,
    // and goes on to the next task; the run still succeeds.
    EXPECT_EQ(errors, "Tasks should not throw exceptions\n!boom\n");
    EXPECT_EQ(thrower.totalBeats, 1);
    EXPECT_EQ(next.runs, 1);
}

TEST_F(TaskPoolTest, SilentTaskIsKilledAfterSeventeenPassesAndAFreshWorkerTakesTheRest)
{
    TaskQueue queue;
    Hang hang;
    TestTask silent(hang.body(), 30.0);
    TestTask after;
    fill(queue, {&silent, &after});
    Pool pool(1, true);
    testing::internal::CaptureStderr();
    const bool result = pool.run(&queue);
    const std::string errors = testing::internal::GetCapturedStderr();
    // A killed task makes the run return false.
    EXPECT_FALSE(result);
    EXPECT_FALSE(silent.returned);
    EXPECT_EQ(silent.runs, 1); // not run again
    // First seen at the pass of 2 s, marked at 36 s, killed at 38 s.
    EXPECT_EQ(after.runs, 1);
    // Passes come 2 s apart: first seen at 2 s, seventeen passes later (2 + 17 × 2 = 36 s) it is
    // marked, and the kill comes at the next pass, so the replacement starts `after` at exactly
    // 38000 ms.
    EXPECT_EQ(after.startedAt, 38000u);
    EXPECT_NE(errors.find(" @ flashing:7 Timed Out; Killing...\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.rfind("Thread ", 0), 0u) << errors;
    waitForKilledThreads();
}

TEST_F(TaskPoolTest, TasksThatAreNeverKilled)
{
    struct Case {
        const char* name;
        bool timeoutsEnabled;
        double timeout;
        bool beats;
    };
    const Case cases[] = {
        {"time-outs disabled", false, 30.0, false},
        {"time-out 0", true, 0.0, false},
        {"negative time-out", true, -1.0, false},
        {"beating every second", true, 3.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole loop, so origin is reset for each case to keep elapsed per
        // case.
        TestTask::origin = GetTickCount64();
        const bool beats = c.beats;
        TestTask longTask(
            [beats](TestTask& task) {
                // 100 s with no beat would be past a 30 s time-out; the beating case beats each
                // second, within its 3 s time-out.
                for (int second = 0; second < 100; ++second) {
                    Sleep(1000);
                    if (beats) {
                        task.beat();
                    }
                }
            },
            c.timeout);
        TaskQueue queue;
        fill(queue, {&longTask});
        Pool pool(1, c.timeoutsEnabled);
        EXPECT_TRUE(pool.run(&queue));
        EXPECT_TRUE(longTask.returned);
        // At least 100 s shows the body ran to the end and was not killed.
        EXPECT_GE(elapsed(), 100000u);
    }
}

TEST_F(TaskPoolTest, TaskReturningBetweenMarkAndKillStillFailsTheRunAndTheQueueIsFinished)
{
    // Marked TimedOut at 36 s; it returns at 37 s, before the kill pass at 38 s.
    TaskQueue queue;
    // 37 s of silence is past the mark at 36 s but short of the kill pass at 38 s.
    TestTask late(silentFor(37000), 30.0);
    TestTask after;
    fill(queue, {&late, &after});
    Pool pool(1, true);
    // Once marked, the run fails even though the body came back before the kill.
    EXPECT_FALSE(pool.run(&queue));
    EXPECT_TRUE(late.returned);
    EXPECT_EQ(after.runs, 1);
    EXPECT_EQ(after.startedAt, 38000u);
    EXPECT_TRUE(queue.empty());
}

// A queue whose first pop fails, as a broken lock would.
class FailingOnceQueue : public TaskQueue {
public:
    // Throws on the first call only, then pops from the real queue, so the one task is still there
    // for a replacement worker.
    TaskInterface* pop() override
    {
        if (!failed_) {
            failed_ = true;
            throw std::runtime_error("queue broken");
        }
        return TaskQueue::pop();
    }

private:
    bool failed_ = false;
};

TEST_F(TaskPoolTest, WorkerDyingOutsideATaskIsReplacedAndFailsTheRun)
{
    FailingOnceQueue queue;
    TestTask task;
    fill(queue, {&task});
    Pool pool(1, true);
    testing::internal::CaptureStderr();
    const bool result = pool.run(&queue);
    const std::string errors = testing::internal::GetCapturedStderr();
    // A worker that dies outside any task also fails the run; its exception is reported the same
    // way as a task's.
    EXPECT_FALSE(result);
    EXPECT_EQ(errors, "Tasks should not throw exceptions\n!queue broken\n");
    EXPECT_EQ(task.runs, 1);
    // The failed pop happens at once; the replacement worker only starts at the first monitor
    // pass, 2 s in.
    EXPECT_EQ(task.startedAt, 2000u); // by the replacement started at the first pass
}

TEST_F(TaskPoolTest, PoolWithoutWorkersLeavesTheQueueAfterOnePass)
{
    // Zero and negative worker counts both start no workers: the pool waits one pass and leaves
    // the task queued.
    for (int count : {0, -1}) {
        TestTask::origin = GetTickCount64();
        TaskQueue queue;
        TestTask task;
        fill(queue, {&task});
        Pool pool(count, true);
        EXPECT_TRUE(pool.run(&queue));
        EXPECT_EQ(elapsed(), 2000u);
        EXPECT_EQ(queue.size(), 1u);
        EXPECT_EQ(task.runs, 0);
    }
}

} // namespace
