// Virtual time: sleeps, time-outs and periodic passes finish at once and in
// a deterministic order.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/sync.h"
#include "platform/testing.h"
#include "platform/thread.h"

namespace {

// Collects marks from several threads under one critical section; each mark gets "@" and the tick
// at which add ran, so a test can check when it happened, for example "main@1000".
struct Trace {
    CRITICAL_SECTION cs;
    std::vector<std::string> events;
    Trace() { InitializeCriticalSection(&cs); }
    ~Trace() { DeleteCriticalSection(&cs); }
    void add(const std::string& e) {
        EnterCriticalSection(&cs);
        events.push_back(e + "@" + std::to_string(GetTickCount64()));
        LeaveCriticalSection(&cs);
    }
};

struct Shared {
    Trace trace;
    ULONGLONG start = 0;
};

DWORD longSleeper(void* p) {
    auto* s = static_cast<Shared*>(p);
    // Under the virtual clock this returns once the clock reaches start + 30000, with no real
    // waiting.
    Sleep(30000);
    s->trace.add("sleeper " + std::to_string(GetTickCount64() - s->start));
    return 7;
}

TEST(VirtualClock, LongSleepAndPeriodicMonitorRunInVirtualTime) {
    plat::test::VirtualClockScope scope;
    Shared shared;
    shared.start = GetTickCount64();
    HANDLE worker = CreateThread(nullptr, 0, longSleeper, &shared, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    // The calling thread plays the monitor: a pass every 2 s until the worker ends.
    std::vector<ULONGLONG> passes;
    // Each two-second time-out is one monitor pass; the loop ends when the wait sees the worker's
    // thread end.
    while (WaitForSingleObject(worker, 2000) == WAIT_TIMEOUT) {
        passes.push_back(GetTickCount64() - shared.start);
    }
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(worker, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(worker);
    // Fourteen passes, 2000 to 28000: the wait begun at 28000 is due at 30000, the tick at which
    // the sleeper ends, and it reports the thread's end, not a time-out.
    const std::vector<ULONGLONG> expected = {2000, 4000, 6000, 8000, 10000, 12000, 14000,
                                             16000, 18000, 20000, 22000, 24000, 26000, 28000};
    EXPECT_EQ(passes, expected);
    ASSERT_EQ(shared.trace.events.size(), 1u);
    // The 14 characters are exactly "sleeper 30000@", so the tick after the "@" is not compared.
    EXPECT_EQ(shared.trace.events[0].substr(0, 14), "sleeper 30000@");
}

// One per thread, each with its own delay and its own trace.
struct Ordered {
    Trace trace;
    DWORD delay;
};

DWORD delayedMark(void* p) {
    auto* o = static_cast<Ordered*>(p);
    Sleep(o->delay);
    o->trace.add(std::to_string(o->delay));
    return 0;
}

TEST(VirtualClock, SleepersWakeInDeadlineOrder) {
    plat::test::VirtualClockScope scope;
    Trace trace;
    const DWORD delays[] = {5000, 1000, 3000};
    std::vector<Ordered*> items;
    std::vector<HANDLE> threads;
    for (DWORD d : delays) {
        items.push_back(new Ordered{{}, d});
    }
    // Each thread records into its own trace; order is checked by tick.
    for (Ordered* o : items) {
        threads.push_back(CreateThread(nullptr, 0, delayedMark, o, 0, nullptr));
    }
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WaitForMultipleObjects(3, threads.data(), TRUE, INFINITE), WAIT_OBJECT_0);
    // The sleeps overlap, so the whole run takes the longest delay, 5000, not their sum, 9000.
    EXPECT_EQ(GetTickCount64() - start, 5000u);
    for (size_t i = 0; i < items.size(); ++i) {
        ASSERT_EQ(items[i]->trace.events.size(), 1u);
        const std::string& e = items[i]->trace.events[0];
        const ULONGLONG at = std::stoull(e.substr(e.find('@') + 1));
        // Each mark is at start plus that thread's own delay, so no virtual time passed while the
        // threads were being created.
        EXPECT_EQ(at - start, delays[i]);
        CloseHandle(threads[i]);
        delete items[i];
    }
}

TEST(VirtualClock, ConditionVariableTimesOutInVirtualTime) {
    plat::test::VirtualClockScope scope;
    CRITICAL_SECTION cs;
    CONDITION_VARIABLE cv;
    InitializeCriticalSection(&cs);
    InitializeConditionVariable(&cv);
    EnterCriticalSection(&cs);
    // The recursion count is 2 before the wait; the wait must release both levels and restore
    // both.
    EnterCriticalSection(&cs);  // recursion survives the wait
    const ULONGLONG start = GetTickCount64();
    SetLastError(0);
    // Nobody wakes the variable, so it fails after 45000 virtual milliseconds.
    EXPECT_FALSE(SleepConditionVariableCS(&cv, &cs, 45000));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(GetTickCount64() - start, 45000u);
    EXPECT_EQ(cs.RecursionCount, 2);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    EXPECT_EQ(cs.OwningThread, nullptr);
    DeleteCriticalSection(&cs);
}

TEST(VirtualClock, PollingWithSleepZeroLetsTimeMoveToTheNextWakeUp) {
    plat::test::VirtualClockScope scope;
    // Atomic because the worker writes it while the test thread polls it without a lock.
    std::atomic<bool> done{false};
    const ULONGLONG start = GetTickCount64();
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            Sleep(5000);
            static_cast<std::atomic<bool>*>(p)->store(true);
            return 0;
        },
        &done, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    while (!done.load()) {
        Sleep(0);  // the only runnable thread polls: time must not stand still
    }
    // The clock jumped straight to the worker's wake-up, exactly 5000 ms.
    EXPECT_EQ(GetTickCount64() - start, 5000u);
    EXPECT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    CloseHandle(worker);
}

TEST(VirtualClock, AdvanceWakesDueSleepersAndClockNeverGoesBack) {
    ULONGLONG before = 0;
    {
        plat::test::VirtualClockScope scope;
        before = GetTickCount64();
        // Moves the virtual clock forward by 10000 ms without any thread sleeping.
        plat::test::advance(10000);
        EXPECT_EQ(GetTickCount64() - before, 10000u);
        LARGE_INTEGER f, c;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&c);
        // The performance counter divided by its counts per millisecond gives the same value as
        // GetTickCount64, so both read the same virtual time.
        EXPECT_EQ(static_cast<ULONGLONG>(c.QuadPart) / (static_cast<ULONGLONG>(f.QuadPart) / 1000), GetTickCount64());
        before = GetTickCount64();
    }
    // Once the scope ends the clock that is read again must not be below the last virtual reading.
    EXPECT_GE(GetTickCount64(), before);
}

// The go events let the test release the threads one at a time; deadline is the absolute tick at
// which all of them must wake.
struct Tie {
    Trace trace;
    ULONGLONG deadline = 0;
    HANDLE go[4] = {};
};

struct TieMember {
    Tie* tie;
    int index;
};

DWORD sleepToTheCommonDeadline(void* p) {
    auto* m = static_cast<TieMember*>(p);
    WaitForSingleObject(m->tie->go[m->index], INFINITE);
    // Each sleeps the time still left, so all wake at the same tick whenever they were released;
    // for example, one released 30 ms in sleeps 970 ms.
    Sleep(static_cast<DWORD>(m->tie->deadline - GetTickCount64()));
    m->tie->trace.add(std::to_string(m->index));
    return 0;
}

TEST(VirtualClock, ThreadsDueTogetherWakeInCreationOrderWhateverOrderTheyParkedIn) {
    plat::test::VirtualClockScope scope;
    Tie tie;
    tie.deadline = GetTickCount64() + 1000;
    std::vector<TieMember> members;
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i) {
        tie.go[i] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        members.push_back({&tie, i});
    }
    for (TieMember& m : members) {
        threads.push_back(CreateThread(nullptr, 0, sleepToTheCommonDeadline, &m, 0, nullptr));
    }
    // The last created parks first: each is released only after the one
    // before it is asleep.
    for (int i = 3; i >= 0; --i) {
        SetEvent(tie.go[i]);
        // The 10 ms gives the thread just released time to reach its Sleep before the next one is
        // released, and the four pauses total 40 ms, well short of the 1000 ms deadline.
        Sleep(10);
    }
    // The test's own thread is due at the same instant and ranks last.
    Sleep(static_cast<DWORD>(tie.deadline - GetTickCount64()));
    tie.trace.add("main");
    ASSERT_EQ(WaitForMultipleObjects(4, threads.data(), TRUE, INFINITE), WAIT_OBJECT_0);
    const std::string at = "@" + std::to_string(tie.deadline);
    // All five marks carry the same tick, and threads 0 to 3 come first in creation order,
    // whatever order they began sleeping in.
    EXPECT_EQ(tie.trace.events, (std::vector<std::string>{"0" + at, "1" + at, "2" + at, "3" + at, "main" + at}));
    for (int i = 0; i < 4; ++i) {
        CloseHandle(threads[i]);
        CloseHandle(tie.go[i]);
    }
}

// A standard-library mutex and condition variable, which the platform clock cannot see.
struct OutsideWait {
    std::mutex mutex;
    std::condition_variable cv;
};

// Blocks outside the stand-in for good: it still counts as running, so
// virtual time cannot move past it.
DWORD blockedOutsideTheStandIn(void* p) {
    auto* w = static_cast<OutsideWait*>(p);
    // Its only role is to be the last platform call this thread makes, as the expected message
    // names it.
    ResetEvent(nullptr);
    std::unique_lock<std::mutex> lock(w->mutex);
    // The predicate is always false, so this wait never returns.
    w->cv.wait(lock, [] { return false; });
    return 0;
}

TEST(VirtualClockDeathTest, WatchdogEndsAProcessWhoseVirtualTimeStandsStill) {
    // The threadsafe style runs the statement in a freshly started process, which this test needs
    // because it starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The worker counts as running, so the clock cannot reach the main thread's Sleep deadline;
    // after 200 ms with nothing moving, the watchdog ends the process with a report of each
    // thread.
    EXPECT_DEATH(
        {
            plat::test::setWatchdogLimit(200);
            plat::test::useVirtualClock(true);
            OutsideWait w;
            CreateThread(nullptr, 0, blockedOutsideTheStandIn, &w, 0, nullptr);
            Sleep(1000);
        },
        "nothing has moved for 200 ms.*"
        "thread [0-9]+: running \\(busy, or blocked outside the stand-in\\), last stand-in call ResetEvent.*"
        "thread [0-9]+ \\(not created through the stand-in\\): waiting in the stand-in until tick [0-9]+ ms, "
        "last stand-in call Sleep");
}

} // namespace
