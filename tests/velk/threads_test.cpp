/*
 * Tests the thread wrapper, the thread list and the stopwatch, mostly under
 * plat::test::VirtualClockScope. A Thread starts its Threadable on construction and calls Run and
 * then Finish on that new thread. Join and Close act only once, and after either the id reads
 * zero. A ThreadList takes heap Threads, replaces an entry whose id matches, and joins what is
 * still running in its destructor. Each Body is declared before the Thread or list that uses it,
 * and some tests wait for finished, so the body outlives its thread.
 */
#include "velk/core/Stopwatch.h"
#include "velk/core/Thread.h"
#include "velk/core/ThreadList.h"
#include "velk/core/Utilities.h"

#include "killed_owner.h"

#include "platform/clock.h"
#include "platform/testing.h"
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using Common::Synchronization::Thread;
using Common::Synchronization::Threadable;
using Common::Synchronization::ThreadList;

// Sleeps (on the stand-in clock) in Run, then records where Finish ran.
class Body : public Threadable {
public:
    // sleepMs_ defaults to zero, so Run returns at once unless a delay is asked for.
    explicit Body(unsigned int sleepMs = 0) : sleepMs_(sleepMs) {}
    // The sleep keeps the thread running long enough for the test to read its id or list it while
    // it is still live.
    void Run() override
    {
        Common::Sleep(sleepMs_);
        runThread = GetCurrentThreadId();
    }
    void Finish() override
    {
        finishThread = GetCurrentThreadId();
        finished = true;
    }
    // These are atomics because the worker thread writes them while the test thread reads them.
    std::atomic<unsigned int> runThread{0};
    std::atomic<unsigned int> finishThread{0};
    std::atomic<bool> finished{false};

private:
    unsigned int sleepMs_;
};

// While the thread runs, its id is nonzero and differs from the test thread's id. After Join the
// id reads zero, and both Run and Finish must have seen the id read earlier.
TEST(ThreadsTest, RunsRunThenFinishOnTheStartedThread)
{
    plat::test::VirtualClockScope clock;
    Body body(500);
    Thread thread(&body);
    const unsigned int id = thread.GetThreadId();
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    thread.Join();
    EXPECT_TRUE(body.finished);
    EXPECT_EQ(body.runThread, id);
    EXPECT_EQ(body.finishThread, id);
    EXPECT_EQ(thread.GetThreadId(), 0u);
}

// A second Join and a later Close must do nothing more. Closing a running thread clears its id
// without waiting, which is why the test polls finished itself.
TEST(ThreadsTest, JoinAndCloseActOnlyOnce)
{
    plat::test::VirtualClockScope clock;
    Body body;
    Thread joined(&body);
    joined.Join();
    joined.Join();
    joined.Close();

    Body other;
    Thread closed(&other);
    closed.Close();
    EXPECT_EQ(closed.GetThreadId(), 0u);
    closed.Join();  // nothing left to wait for
    closed.Close();
    while (!other.finished) {  // the body must outlive its thread
        Sleep(10);
    }
}

// JoinAll waits for every listed thread. Leaving the block must also wait for third, which sleeps
// longest and was added after the last JoinAll.
TEST(ThreadsTest, ListJoinsAllAndItsDestructorJoinsBeforeFreeing)
{
    plat::test::VirtualClockScope clock;
    Body first(300), second(200), third(1000);
    {
        ThreadList list;
        list.Add(new Thread(&first));
        list.Add(new Thread(&second));
        list.JoinAll();
        EXPECT_TRUE(first.finished);
        EXPECT_TRUE(second.finished);
        list.JoinAll();  // entries stay listed, already joined
        list.Add(new Thread(&third));
    }
    EXPECT_TRUE(third.finished) << "the destructor waits for a running thread";
}

// The list is made and owned inside the callback given to killedOwnerLeavesScope, and the test
// expects that call to return true. The body still runs on to Finish, so the test waits for it
// before body is destroyed.
TEST(ThreadsTest, AListOwnedByAKilledThreadIsDestroyedWithoutWaiting)
{
    plat::test::VirtualClockScope clock;
    Body body(100);
    EXPECT_TRUE(velktest::killedOwnerLeavesScope([&body] {
        auto list = std::make_shared<ThreadList>();
        list->Add(new Thread(&body));
        return list;
    }));
    while (!body.finished) {  // the body must outlive its thread
        Sleep(10);
    }
}

TEST(ThreadsTest, AddingAThreadAgainListsItOnce)
{
    plat::test::VirtualClockScope clock;
    Body running(100);
    Body done;
    Thread* joined = new Thread(&done);
    joined->Join();
    {
        ThreadList list;
        Thread* thread = new Thread(&running);
        list.Add(thread);
        list.Add(thread);  // same id: the earlier entry goes
        list.Add(joined);
        list.Add(joined);  // no id any more: both entries stay
    }  // each Thread deleted exactly once (the sanitizer checks)
    EXPECT_TRUE(running.finished);
}

// After Clear the list holds nothing, so its destructor neither joins nor deletes the stack
// Thread. The test joins it itself.
TEST(ThreadsTest, ClearDropsEntriesWithoutDeletingThem)
{
    plat::test::VirtualClockScope clock;
    Body body;
    Thread thread(&body);
    {
        ThreadList list;
        list.Add(&thread);
        list.Clear();
    }  // must not delete the stack object
    thread.Join();
    EXPECT_TRUE(body.finished);
}

// Under the clock scope, a 1500 ms Sleep moves the stopwatch by exactly 1.5 seconds. Calling Start
// again resets the elapsed time to zero.
TEST(ThreadsTest, StopwatchMeasuresStandInTimeInSeconds)
{
    plat::test::VirtualClockScope clock;
    Common::Stopwatch watch;
    watch.Start();
    Common::Sleep(1500);
    EXPECT_FLOAT_EQ(watch.GetElapsedSeconds(), 1.5f);
    watch.Start();
    EXPECT_FLOAT_EQ(watch.GetElapsedSeconds(), 0.0f);
}

// The size check runs first because substr throws when its start is past the end. With at least
// ten characters, the last ten must spell the program name.
TEST(ThreadsTest, ExecutablePathNamesThisProgram)
{
    const std::string path = Common::GetExecutablePath();
    ASSERT_GE(path.size(), 10u);
    EXPECT_LT(path.size(), 260u);
    EXPECT_EQ(path.substr(path.size() - 10), "tests_velk") << path;
}

}  // namespace
