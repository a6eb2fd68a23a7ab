// Critical sections, condition variables, events and thread waits.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/sync.h"
#include "platform/testing.h"
#include "platform/thread.h"

namespace {

// Shared by the test thread and tryEnter; tryResult starts at -1, which is neither TRUE nor FALSE,
// so a check can tell whether the worker ever wrote it.
struct Gate {
    CRITICAL_SECTION cs;
    BOOL tryResult = -1;
};

// Runs on a second thread and records whether that thread could enter without blocking; if it got
// in, it leaves at once so the owner count goes back to what the test set.
DWORD tryEnter(void* p) {
    auto* g = static_cast<Gate*>(p);
    g->tryResult = TryEnterCriticalSection(&g->cs);
    if (g->tryResult) {
        LeaveCriticalSection(&g->cs);
    }
    return 0;
}

TEST(CriticalSection, RecursiveByOwnerAndExclusiveToOthers) {
    Gate g;
    InitializeCriticalSection(&g.cs);
    EnterCriticalSection(&g.cs);
    // The owner may enter again, so this succeeds and the section is now held twice by this
    // thread.
    EXPECT_TRUE(TryEnterCriticalSection(&g.cs));
    HANDLE t = CreateThread(nullptr, 0, tryEnter, &g, 0, nullptr);
    // A thread handle is signalled only once the thread has ended, so tryResult has been written
    // before it is read below.
    ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    CloseHandle(t);
    EXPECT_EQ(g.tryResult, FALSE);
    LeaveCriticalSection(&g.cs);
    // Two leaves match the two entries; only after the second is the section free for another
    // thread, which the next worker then shows.
    LeaveCriticalSection(&g.cs);
    t = CreateThread(nullptr, 0, tryEnter, &g, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    CloseHandle(t);
    EXPECT_EQ(g.tryResult, TRUE);
    DeleteCriticalSection(&g.cs);
}

// Guarded by cs: items counts produced but not yet taken, taken counts those the consumer removed.
struct Queue {
    CRITICAL_SECTION cs;
    CONDITION_VARIABLE cv;
    int items = 0;
    int taken = 0;
};

DWORD consumer(void* p) {
    auto* q = static_cast<Queue*>(p);
    EnterCriticalSection(&q->cs);
    while (q->taken < 3) {
        // The condition is checked again after every wake, so a wake that finds no item sends the
        // consumer back to wait; the wait releases cs while asleep and holds it again on return.
        while (q->items == 0) {
            SleepConditionVariableCS(&q->cv, &q->cs, INFINITE);
        }
        --q->items;
        ++q->taken;
    }
    LeaveCriticalSection(&q->cs);
    return 0;
}

TEST(ConditionVariable, WakesWaitersAndHandsTheLockBack) {
    // Held for the whole test so the 100 ms sleeps and the 60 s limit run on the virtual clock.
    plat::test::VirtualClockScope scope;
    Queue q;
    InitializeCriticalSection(&q.cs);
    InitializeConditionVariable(&q.cv);
    HANDLE c = CreateThread(nullptr, 0, consumer, &q, 0, nullptr);
    for (int i = 0; i < 3; ++i) {
        Sleep(100);
        EnterCriticalSection(&q.cs);
        ++q.items;
        // Waking while still holding cs is allowed; the consumer cannot leave its wait until the
        // section is left on the next line.
        WakeConditionVariable(&q.cv);
        LeaveCriticalSection(&q.cs);
    }
    EXPECT_EQ(WaitForSingleObject(c, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(q.taken, 3);
    CloseHandle(c);
    DeleteCriticalSection(&q.cs);
}

TEST(Event, AutoResetReleasesOneWaitManualResetStaysSet) {
    // The auto-reset event starts signalled; the manual-reset one starts unsignalled.
    HANDLE autoEvent = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE manualEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    plat::test::VirtualClockScope scope;
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    // The first wait used up the auto-reset signal, so this one times out.
    EXPECT_EQ(WaitForSingleObject(autoEvent, 1000), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_TIMEOUT);
    SetEvent(manualEvent);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    // A manual-reset event stays signalled however many waits it satisfies.
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    HANDLE both[] = {autoEvent, manualEvent};
    // Wait-any with autoEvent unsignalled returns the index of manualEvent: WAIT_OBJECT_0 + 1.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    // Wait-all needs both, and autoEvent is still unsignalled, so it times out.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 500), WAIT_TIMEOUT);
    SetEvent(autoEvent);
    // Both are now signalled; this wait-all uses up autoEvent's signal again.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    ResetEvent(manualEvent);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(autoEvent));
    EXPECT_TRUE(CloseHandle(manualEvent));
    // Cleared first so the error checked below is the one the failing CloseHandle set.
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(autoEvent));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_FAILED);
}

// Start routine for _beginthreadex: writes 42 through the pointer and exits with 5, both checked
// once the thread has run.
unsigned crtStart(void* p) {
    *static_cast<int*>(p) = 42;
    return 5;
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
    int value = 0;
    unsigned id = 0;
    auto handle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, crtStart, &value, CREATE_SUSPENDED, &id));
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetThreadId(handle), id);
    {
        plat::test::VirtualClockScope scope;
        EXPECT_EQ(WaitForSingleObject(handle, 5000), WAIT_TIMEOUT);
    }
    EXPECT_EQ(value, 0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(handle, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // ResumeThread returns the previous suspend count: 1 from CREATE_SUSPENDED, and dropping it to
    // 0 lets the thread run.
    EXPECT_EQ(ResumeThread(handle), 1u);
    EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(GetExitCodeThread(handle, &code));
    EXPECT_EQ(code, 5u);
    // The thread has ended and has nothing to resume, so the count reported is 0.
    EXPECT_EQ(ResumeThread(handle), 0u);
    CloseHandle(handle);
}

} // namespace

namespace {

struct Counter {
    CRITICAL_SECTION cs;
    CONDITION_VARIABLE turn;
    int value = 0;
    int next = 0;  // whose turn it is
};

struct Player {
    Counter* c;
    int id;
};

// Four threads take turns strictly in order: a lost wake-up or a lock that
// lets two in at once shows as a hang or a wrong count.
DWORD takeTurns(void* p) {
    auto* player = static_cast<Player*>(p);
    Counter* c = player->c;
    for (int round = 0; round < 500; ++round) {
        EnterCriticalSection(&c->cs);
        // WakeAll wakes all four players, but only the one whose id equals next goes on; the
        // others wait again.
        while (c->next != player->id) {
            SleepConditionVariableCS(&c->turn, &c->cs, INFINITE);
        }
        ++c->value;
        // The turn cycles 0, 1, 2, 3, 0.
        c->next = (c->next + 1) % 4;
        // A single wake could reach a player whose turn it is not; it would go back to sleep and
        // nobody would move, so all are woken.
        WakeAllConditionVariable(&c->turn);
        LeaveCriticalSection(&c->cs);
    }
    return 0;
}

TEST(ConditionVariable, ThreadsTakingTurnsLoseNoWakeUp) {
    Counter c;
    InitializeCriticalSection(&c.cs);
    InitializeConditionVariable(&c.turn);
    Player players[4] = {{&c, 0}, {&c, 1}, {&c, 2}, {&c, 3}};
    HANDLE threads[4];
    for (int i = 0; i < 4; ++i) {
        threads[i] = CreateThread(nullptr, 0, takeTurns, &players[i], 0, nullptr);
    }
    EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    // Four players times 500 rounds gives 2000.
    EXPECT_EQ(c.value, 2000);
    for (HANDLE t : threads) {
        CloseHandle(t);
    }
    DeleteCriticalSection(&c.cs);
}

} // namespace
