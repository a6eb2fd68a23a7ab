// The cooperative kill: a killed thread throws plat::ThreadAbandoned from its
// next acquiring call, unwinds with working locks and failing I/O, and ends
// through the start routine.
#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "platform/testing.h"
#include "platform/thread.h"

namespace {

// Tests the cooperative TerminateThread. A killed thread gets plat::ThreadAbandoned thrown from
// its next acquiring call, such as Sleep, a lock or a condition wait; it then unwinds its
// destructors and ends with the code passed to TerminateThread. Work holds the locks and condition
// variable that the workers block on. It also holds the flags UnwindProbe's destructor sets while
// a killed thread unwinds: that a lock could still be taken, and that file and thread creation
// failed with ERROR_OPERATION_ABORTED. ScopedLock releases in its destructor, so unwinding frees
// cs. Later tests cover a worker blocked on a lock, a lost wake, an abandoned thread, suspended
// threads, file calls after a kill and the process-ending case.
class ScopedLock {
public:
    explicit ScopedLock(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
    ~ScopedLock() { LeaveCriticalSection(cs_); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CRITICAL_SECTION* cs_;
};

// cs is the lock the workers hold or wait for. other is taken only by UnwindProbe, so it is free
// unless the probe left it held.
struct Work {
    CRITICAL_SECTION cs;
    CRITICAL_SECTION other;
    CONDITION_VARIABLE cv;
    // iterations counts the worker's turns, so the test can see whether the worker ran again after
    // the kill.
    int iterations = 0;
    // swallowed counts the catch(...) handlers that took the abandoned object without rethrowing.
    int swallowed = 0;
    bool destructorLocked = false;
    DWORD unwindIoError = 0;
    bool unwindIoFailed = false;
    bool unwindStartFailed = false;
    Work() {
        InitializeCriticalSection(&cs);
        InitializeCriticalSection(&other);
        InitializeConditionVariable(&cv);
    }
    ~Work() {
        DeleteCriticalSection(&cs);
        DeleteCriticalSection(&other);
    }
};

// On the way out of a killed thread: takes another lock and tries file I/O.
struct UnwindProbe {
    Work* w;
    // Runs its checks only while an exception is propagating, so a worker that returns normally
    // leaves every flag false.
    ~UnwindProbe() {
        if (std::uncaught_exceptions() == 0) {
            return;
        }
        // Takes other, not cs: in waitingWorker cs is still held by the outer ScopedLock, which is
        // destroyed after the probe.
        ScopedLock lock(&w->other);
        w->destructorLocked = true;
        SetLastError(0);
        // Expected to fail with ERROR_OPERATION_ABORTED without throwing. An exception leaving
        // this destructor during unwinding would end the process.
        HANDLE f = CreateFileW(u"C:\\probe.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        w->unwindIoFailed = f == INVALID_HANDLE_VALUE;
        w->unwindIoError = GetLastError();
        if (f != INVALID_HANDLE_VALUE) {
            CloseHandle(f);
        }
        HANDLE t = CreateThread(nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, nullptr);
        // Set only when CreateThread returned null and the last error is ERROR_OPERATION_ABORTED.
        w->unwindStartFailed = t == nullptr && GetLastError() == ERROR_OPERATION_ABORTED;
        if (t != nullptr) {
            CloseHandle(t);
        }
    }
};

// Each turn takes cs and sleeps 1000 ms while holding it. The kill makes Sleep throw and
// catch(...) swallows it once. The turn then ends and releases cs, and the next turn's
// EnterCriticalSection throws outside any handler, so the object unwinds the probe and ends the
// thread with swallowed at 1.
DWORD sleepingWorker(void* p) {
    auto* w = static_cast<Work*>(p);
    UnwindProbe probe{w};
    for (;;) {
        ScopedLock lock(&w->cs);
        ++w->iterations;
        try {
            Sleep(1000);
        } catch (const std::exception&) {
            // Not reached: the abandoned object is not a std::exception.
        } catch (...) {
            ++w->swallowed;  // a handler that swallows: the next lock throws again
        }
    }
}

// Holds cs and waits on cv forever. The kill arrives through the condition wait with no handler
// around it, so swallowed stays 0 and the probe runs before cs is released.
DWORD waitingWorker(void* p) {
    auto* w = static_cast<Work*>(p);
    ScopedLock lock(&w->cs);
    UnwindProbe probe{w};
    ++w->iterations;
    for (;;) {
        SleepConditionVariableCS(&w->cv, &w->cs, INFINITE);
    }
}

struct KillCase {
    const char* name;
    LPTHREAD_START_ROUTINE routine;
    int swallowed;  // handlers that swallowed the object before it escaped
};

class KillTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillTest, KilledWorkerUnwindsReleasesLocksAndEnds) {
    plat::test::VirtualClockScope scope;
    Work w;
    HANDLE worker = CreateThread(nullptr, 0, GetParam().routine, &w, 0, nullptr);
    Sleep(2500);  // the worker is blocked holding w.cs
    // No thread is abandoned yet; the count is checked again after the worker has ended.
    EXPECT_EQ(plat::abandonedThreadCount(), 0u);
    ASSERT_TRUE(TerminateThread(worker, 99));
    // TerminateThread returns before the worker has unwound, so the wait is needed before its
    // results are read.
    ASSERT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(worker, &code));
    // The exit code is the one passed to TerminateThread; the routine never returns a value of its
    // own.
    EXPECT_EQ(code, 99u);
    CloseHandle(worker);

    // Snapshot taken so the later sleep can show that no further turn happened.
    const int iterations = w.iterations;
    EXPECT_GE(iterations, 1);
    EXPECT_EQ(w.swallowed, GetParam().swallowed);
    EXPECT_TRUE(w.destructorLocked);
    EXPECT_TRUE(w.unwindIoFailed);
    EXPECT_EQ(w.unwindIoError, ERROR_OPERATION_ABORTED);
    EXPECT_TRUE(w.unwindStartFailed);
    // No lock stays held and the worker takes no further turn.
    EXPECT_TRUE(TryEnterCriticalSection(&w.cs));
    LeaveCriticalSection(&w.cs);
    EXPECT_TRUE(TryEnterCriticalSection(&w.other));
    LeaveCriticalSection(&w.other);
    // Five more seconds: a worker still looping would take several more 1000 ms turns and raise
    // iterations.
    Sleep(5000);
    EXPECT_EQ(w.iterations, iterations);
    EXPECT_EQ(plat::abandonedThreadCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kill, KillTest,
                         ::testing::Values(KillCase{"Sleeping", sleepingWorker, 1},
                                           KillCase{"WaitingOnCondition", waitingWorker, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first increment always happens. The second would happen only if the worker ever got cs, so
// iterations staying at 1 shows the kill woke it from the lock wait without granting the lock.
DWORD blockedOnLock(void* p) {
    auto* w = static_cast<Work*>(p);
    UnwindProbe probe{w};
    ++w->iterations;
    ScopedLock lock(&w->cs);  // held by the test: the worker blocks here
    ++w->iterations;
    return 0;
}

TEST(Kill, WorkerBlockedOnALockIsWokenAndNeverGetsIt) {
    plat::test::VirtualClockScope scope;
    Work w;
    EnterCriticalSection(&w.cs);
    HANDLE worker = CreateThread(nullptr, 0, blockedOnLock, &w, 0, nullptr);
    Sleep(100);
    // One waiter shows the worker is queued on cs when it is killed.
    EXPECT_EQ(w.cs.WaiterCount, 1);
    TerminateThread(worker, 4);
    ASSERT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(w.iterations, 1);
    EXPECT_EQ(w.cs.WaiterCount, 0);
    // The woken waiter left the queue without taking ownership. The test still owns cs once, so a
    // single LeaveCriticalSection frees it.
    EXPECT_EQ(w.cs.RecursionCount, 1);  // still the test's, once
    EXPECT_TRUE(w.destructorLocked);
    LeaveCriticalSection(&w.cs);
    EXPECT_EQ(w.cs.OwningThread, nullptr);
    CloseHandle(worker);
}

struct Waiters {
    Work w;
    int woken = 0;
};

DWORD waitForOneWake(void* p) {
    auto* s = static_cast<Waiters*>(p);
    ScopedLock lock(&s->w.cs);
    // A single wait with no loop: one wake ends the routine and counts it.
    SleepConditionVariableCS(&s->w.cv, &s->w.cs, INFINITE);
    ++s->woken;
    return 0;
}

TEST(Kill, AWakeMeantForAKilledWaiterGoesToTheNext) {
    plat::test::VirtualClockScope scope;
    Waiters s;
    HANDLE first = CreateThread(nullptr, 0, waitForOneWake, &s, 0, nullptr);
    Sleep(100);  // the first waits
    HANDLE second = CreateThread(nullptr, 0, waitForOneWake, &s, 0, nullptr);
    Sleep(100);  // the second waits behind it
    TerminateThread(first, 1);
    WakeConditionVariable(&s.w.cv);  // usually lands before the first sees its kill
    EXPECT_EQ(WaitForSingleObject(first, INFINITE), WAIT_OBJECT_0);
    // Bounded wait: if the wake had been lost to the killed first waiter, the second would still
    // be waiting after 5000 ms.
    const DWORD secondWoken = WaitForSingleObject(second, 5000);
    WakeAllConditionVariable(&s.w.cv);  // lets the second end either way
    WaitForSingleObject(second, INFINITE);
    EXPECT_EQ(secondWoken, WAIT_OBJECT_0);
    // Only one wake is counted, because the killed first waiter unwinds and never reaches ++woken.
    EXPECT_EQ(s.woken, 1);
    CloseHandle(first);
    CloseHandle(second);
}

struct Stuck {
    HANDLE release;
    bool ran = false;
};

// Its destructor on the way out waits for an event: the killed thread lives
// on, abandoned, until the event is set.
DWORD stuckOnTheWayOut(void* p) {
    auto* s = static_cast<Stuck*>(p);
    // Built before Sleep, so its destructor runs as the kill unwinds this frame and keeps the
    // thread there until release is set.
    struct WaitOnUnwind {
        HANDLE event;
        ~WaitOnUnwind() { WaitForSingleObject(event, INFINITE); }
    } waiter{s->release};
    s->ran = true;
    Sleep(INFINITE);
    return 0;
}

DWORD neverRuns(void* p) {
    *static_cast<bool*>(p) = true;
    return 0;
}

TEST(Kill, AbandonedThreadIsCountedUntilItEnds) {
    plat::test::VirtualClockScope scope;
    // Manual-reset event, initially unset; it is the only thing that lets the worker's unwinding
    // finish.
    Stuck s{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE worker = CreateThread(nullptr, 0, stuckOnTheWayOut, &s, 0, nullptr);
    Sleep(10);
    ASSERT_TRUE(s.ran);
    TerminateThread(worker, 3);
    // Killed but still blocked in the destructor's wait, the worker does not end within 60000 ms
    // and is counted as abandoned.
    EXPECT_EQ(WaitForSingleObject(worker, 60000), WAIT_TIMEOUT);
    EXPECT_EQ(plat::abandonedThreadCount(), 1u);
    SetEvent(s.release);
    EXPECT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    // Once the event lets it end, the thread is no longer counted.
    EXPECT_EQ(plat::abandonedThreadCount(), 0u);
    CloseHandle(worker);
    CloseHandle(s.release);
}

TEST(Kill, SuspendedThreadKilledBeforeItRunsNeverRuns) {
    bool ran = false;
    // Killed while suspended, before it is ever resumed: the routine never runs, yet the exit code
    // is still the one given to TerminateThread.
    HANDLE worker = CreateThread(nullptr, 0, neverRuns, &ran, CREATE_SUSPENDED, nullptr);
    ASSERT_TRUE(TerminateThread(worker, 8));
    ASSERT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(worker, &code);
    EXPECT_EQ(code, 8u);
    EXPECT_FALSE(ran);
    CloseHandle(worker);
}

struct Starter {
    bool threw = false;
};

DWORD startsAfterKill(void* p) {
    auto* s = static_cast<Starter*>(p);
    // The first abandoned object, from Sleep, is swallowed here.
    try {
        Sleep(INFINITE);
    } catch (...) {
    }
    // With no exception unwinding, CreateThread on a killed thread throws ThreadAbandoned; inside
    // UnwindProbe's destructor, where an exception is unwinding, it returns null instead.
    try {
        CreateThread(nullptr, 0, neverRuns, nullptr, 0, nullptr);
    } catch (const plat::ThreadAbandoned&) {
        s->threw = true;
    }
    return 0;
}

TEST(Kill, KilledThreadCannotStartThreads) {
    Starter s;
    HANDLE worker = CreateThread(nullptr, 0, startsAfterKill, &s, 0, nullptr);
    plat::test::VirtualClockScope scope;
    Sleep(10);
    TerminateThread(worker, 1);
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    EXPECT_TRUE(s.threw);
}

// ready tells the test the worker is running before it is killed. calls run on the worker, and
// results records each call's BOOL and last error in the same order.
struct KilledIo {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::atomic<bool> ready{false};
    std::vector<std::function<BOOL()>> calls;
    std::vector<std::pair<BOOL, DWORD>> results;
};

// Runs its calls once it has been killed, leaving no scope by an exception:
// as a destructor does when its thread is killed while no exception unwinds it.
DWORD ioAfterKill(void* p) {
    auto* k = static_cast<KilledIo*>(p);
    k->ready.store(true);
    // Spins with no acquiring call, so the kill only sets the flag and nothing is thrown here.
    while (!plat::isCurrentThreadKilled()) {
        std::this_thread::yield();
    }
    for (const auto& call : k->calls) {
        // Cleared so each recorded error belongs only to its own call.
        SetLastError(0);
        const BOOL ok = call();
        k->results.emplace_back(ok, GetLastError());
    }
    return 0;
}

TEST(Kill, FileCallsOfAKilledThreadFailWithoutThrowingOrTouchingTheFile) {
    plat::test::resetMachine();
    KilledIo k;
    // Starts from a reset machine, so CREATE_NEW succeeds. The six bytes written form the content
    // that the killed calls must not change.
    k.file = CreateFileW(u"C:\\data.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(k.file, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(k.file, "abcdef", 6, &n, nullptr));
    char buffer[8];
    LARGE_INTEGER position{};
    k.calls = {
        [] {
            HANDLE f = CreateFileW(u"C:\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            return f != INVALID_HANDLE_VALUE ? TRUE : FALSE;
        },
        [&] { return ReadFile(k.file, buffer, sizeof buffer, &n, nullptr); },
        [&] { return WriteFile(k.file, "xy", 2, &n, nullptr); },
        [&] { return SetFilePointerEx(k.file, position, nullptr, FILE_BEGIN); },
        [&] { return SetEndOfFile(k.file); },
        [&] { return GetFileSizeEx(k.file, &position); },
        [&] { return FlushFileBuffers(k.file); },
        [] { return DeleteFileW(u"C:\\data.txt"); },
        [] { return CreateDirectoryW(u"C:\\folder", nullptr); },
    };
    HANDLE worker = CreateThread(nullptr, 0, ioAfterKill, &k, 0, nullptr);
    while (!k.ready.load()) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(TerminateThread(worker, 5));
    ASSERT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    CloseHandle(worker);

    // Every call ran and returned; none threw out of the worker.
    ASSERT_EQ(k.results.size(), k.calls.size());
    for (size_t i = 0; i < k.results.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_FALSE(k.results[i].first);
        EXPECT_EQ(k.results[i].second, ERROR_OPERATION_ABORTED);
    }
    // Nothing was created, moved, cut or written.
    EXPECT_EQ(GetFileAttributesW(u"C:\\new.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(u"C:\\folder"), INVALID_FILE_ATTRIBUTES);
    LARGE_INTEGER size{};
    // The test thread is not killed, so the same calls work here and show the file is still six
    // bytes of abcdef.
    ASSERT_TRUE(GetFileSizeEx(k.file, &size));
    EXPECT_EQ(size.QuadPart, 6);
    ASSERT_TRUE(SetFilePointerEx(k.file, LARGE_INTEGER{}, nullptr, FILE_BEGIN));
    ASSERT_TRUE(ReadFile(k.file, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "abcdef");
    CloseHandle(k.file);
    // Reset again so the files made here do not reach later tests.
    plat::test::resetMachine();
}

// A destructor that locks without catching: on a killed thread that leaves
// the scope normally, the thread-abandoned object leaves a noexcept function.
struct LocksInDestructor {
    CRITICAL_SECTION* cs;
    ~LocksInDestructor() {
        EnterCriticalSection(cs);
        LeaveCriticalSection(cs);
    }
};

TEST(KillDeathTest, AbandonedObjectEndingTheProcessNamesTheThreadAndItsLastCall) {
    // The threadsafe style re-runs the test binary to execute the death statement, rather than
    // forking the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // TerminateThread on the current thread only marks it killed. When the guard leaves its scope
    // normally, its destructor's EnterCriticalSection throws. Because destructors are implicitly
    // noexcept, the process then ends with a message naming the thread id and the last call made.
    EXPECT_DEATH(
        {
            CRITICAL_SECTION cs;
            InitializeCriticalSection(&cs);
            TerminateThread(GetCurrentThread(), 1);
            LocksInDestructor guard{&cs};
        },
        "thread-abandoned object ended the process on thread [0-9]+ \\(last stand-in call: EnterCriticalSection\\)");
}

} // namespace
