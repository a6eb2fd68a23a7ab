// Virtual time: sleeps, time-outs and periodic passes finish at once and in
// a deterministic order.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/sync.h"
#include "platform/testing.h"
#include "platform/thread.h"

namespace {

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
    while (WaitForSingleObject(worker, 2000) == WAIT_TIMEOUT) {
        passes.push_back(GetTickCount64() - shared.start);
    }
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(worker, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(worker);
    const std::vector<ULONGLONG> expected = {2000, 4000, 6000, 8000, 10000, 12000, 14000,
                                             16000, 18000, 20000, 22000, 24000, 26000, 28000};
    EXPECT_EQ(passes, expected);
    ASSERT_EQ(shared.trace.events.size(), 1u);
    EXPECT_EQ(shared.trace.events[0].substr(0, 14), "sleeper 30000@");
}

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
    EXPECT_EQ(GetTickCount64() - start, 5000u);
    for (size_t i = 0; i < items.size(); ++i) {
        ASSERT_EQ(items[i]->trace.events.size(), 1u);
        const std::string& e = items[i]->trace.events[0];
        const ULONGLONG at = std::stoull(e.substr(e.find('@') + 1));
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
    EnterCriticalSection(&cs);  // recursion survives the wait
    const ULONGLONG start = GetTickCount64();
    SetLastError(0);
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
    EXPECT_EQ(GetTickCount64() - start, 5000u);
    EXPECT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    CloseHandle(worker);
}

TEST(VirtualClock, AdvanceWakesDueSleepersAndClockNeverGoesBack) {
    ULONGLONG before = 0;
    {
        plat::test::VirtualClockScope scope;
        before = GetTickCount64();
        plat::test::advance(10000);
        EXPECT_EQ(GetTickCount64() - before, 10000u);
        LARGE_INTEGER f, c;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&c);
        EXPECT_EQ(static_cast<ULONGLONG>(c.QuadPart) / (static_cast<ULONGLONG>(f.QuadPart) / 1000), GetTickCount64());
        before = GetTickCount64();
    }
    EXPECT_GE(GetTickCount64(), before);
}

} // namespace
