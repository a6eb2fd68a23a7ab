/*
 * Tests the threading building blocks on a virtual clock: CommonMutex, the recursive mutex built
 * from a mutex and a condition variable, CommonLock and its locked-block macro,
 * CommonConditionVariable and CommonThread. Runner runs a lambda on a CommonThread so a test can
 * act from a second thread, and tryLockFromOtherThread uses it to ask whether another thread could
 * take a mutex at that moment. The thread tests cover start, join, kill and the exceptions for
 * calls that have nothing to act on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "os_common/threads/CommonLock.h"
#include "os_common/threads/CommonRecursiveMutex.h"
#include "os_dep_windows/synchronization/CommonConditionVariable.h"
#include "os_dep_windows/synchronization/CommonMutex.h"
#include "os_dep_windows/threads/CommonThread.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/testing.h"
#include "platform/thread.h"

namespace {

using RecursiveMutex = CommonRecursiveMutex<CommonMutex, CommonConditionVariable>;

// Runs a function on a CommonThread; joined by the destructor at the latest.
class Runner {
public:
    // The thread starts in the constructor body, after body_ is set, so main always finds a body
    // to call.
    explicit Runner(std::function<void()> body) : body_(std::move(body)) { thread_.start(&Runner::main, this); }
    ~Runner()
    {
        if (!joined_) {
            join();
        }
    }
    void join()
    {
        // Set before joining so the destructor does not join a second time, even if this join
        // throws.
        joined_ = true;
        thread_.join();
    }

private:
    static unsigned main(void* argument)
    {
        static_cast<Runner*>(argument)->body_();
        return 0;
    }
    std::function<void()> body_;
    CommonThread thread_;
    bool joined_ = false;
};

// Answers another thread's tryLock on the mutex.
int tryLockFromOtherThread(CommonMutex& mutex)
{
    // Stays -1 if the other thread never set it; 0 means the lock was taken and released again, 1
    // means it was busy.
    int answer = -1;
    Runner other([&] {
        answer = mutex.tryLock();
        if (answer == 0) {
            mutex.unlock();
        }
    });
    other.join();
    return answer;
}

class ThreadsTest : public ::testing::Test {
protected:
    plat::test::VirtualClockScope clock;
};

TEST_F(ThreadsTest, MutexTryLockAnswersBusyOnlyForAnotherThreadsLock)
{
    CommonMutex mutex;
    // The owner can take CommonMutex again, so the second tryLock succeeds and two unlocks are
    // needed before another thread can get it.
    EXPECT_EQ(mutex.tryLock(), 0);
    EXPECT_EQ(mutex.tryLock(), 0); // the owner takes it once more
    EXPECT_EQ(tryLockFromOtherThread(mutex), 1);
    mutex.unlock();
    EXPECT_EQ(tryLockFromOtherThread(mutex), 1); // one lock is still held
    mutex.unlock();
    EXPECT_EQ(tryLockFromOtherThread(mutex), 0);
    // The native handle stays the same across calls.
    EXPECT_EQ(mutex.nativeHandle(), mutex.nativeHandle());
}

TEST_F(ThreadsTest, RecursiveMutexNeedsEveryUnlockBeforeAnotherThreadGetsIt)
{
    RecursiveMutex mutex;
    mutex.lock();
    mutex.lock();
    mutex.lock();
    std::atomic<bool> acquired{false};
    Runner other([&] {
        // An unlock from a thread that does not own the mutex is ignored, so it still needs all
        // three of the owner's unlocks.
        mutex.unlock(); // not the owner: no effect
        mutex.lock();
        acquired = true;
        mutex.unlock();
    });
    mutex.unlock();
    mutex.unlock();
    Sleep(100); // virtual time passes only once the other thread is blocked
    EXPECT_FALSE(acquired);
    mutex.unlock();
    other.join();
    EXPECT_TRUE(acquired);
    // Free again: this thread takes it at once.
    mutex.lock();
    mutex.unlock();
}

// A lockable object that counts its calls and can fail them.
class CountingLockable : public SynchronizableInterface {
public:
    // Counts each call before it may throw, so a failed lock or unlock is still counted.
    void lock() override
    {
        ++locks;
        if (failLock) {
            throw std::runtime_error("lock failed");
        }
    }
    void unlock() override
    {
        ++unlocks;
        if (failUnlock) {
            throw std::runtime_error("unlock failed");
        }
    }
    int locks = 0;
    int unlocks = 0;
    bool failLock = false;
    bool failUnlock = false;
};

TEST_F(ThreadsTest, LockedBlockRunsOnceWithTheLockHeld)
{
    CommonMutex mutex;
    int runs = 0;
    COMMON_LOCKED_BLOCK(&mutex, true)
    {
        ++runs;
        EXPECT_EQ(tryLockFromOtherThread(mutex), 1);
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(tryLockFromOtherThread(mutex), 0);

    int nullRuns = 0;
    // With a null lock target the block still runs once, without locking anything.
    COMMON_LOCKED_BLOCK(nullptr, true)
    {
        ++nullRuns;
    }
    EXPECT_EQ(nullRuns, 1);
}

TEST_F(ThreadsTest, ScopedLockFailureRules)
{
    struct Case {
        const char* name;
        bool failLock;
        bool failUnlock;
        bool propagate;
        bool constructionThrows;
    };
    const Case cases[] = {
        {"lock failure passed on", true, false, true, true},
        {"lock failure swallowed", true, false, false, false},
        {"unlock failure never escapes", false, true, true, false},
        {"unlock failure swallowed", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingLockable target;
        target.failLock = c.failLock;
        target.failUnlock = c.failUnlock;
        bool bodyRan = false;
        bool threw = false;
        try {
            // With propagate set, a lock failure leaves the constructor, so no destructor runs and
            // unlock is never called; without it the failure is swallowed.
            CommonLock lock(&target, c.propagate);
            bodyRan = true;
        } catch (const std::runtime_error&) {
            threw = true;
        }
        EXPECT_EQ(threw, c.constructionThrows);
        EXPECT_EQ(bodyRan, !c.constructionThrows);
        EXPECT_EQ(target.locks, 1);
        // The destructor unlocks whether or not the lock succeeded.
        EXPECT_EQ(target.unlocks, c.constructionThrows ? 0 : 1);
    }
}

TEST_F(ThreadsTest, ConditionVariableWaitsUntilSignalled)
{
    CommonMutex mutex;
    CommonConditionVariable condition;
    bool ready = false;
    Runner producer([&] {
        mutex.lock();
        ready = true;
        EXPECT_EQ(condition.signal(), 0);
        mutex.unlock();
    });
    mutex.lock();
    // The wait is in a loop on ready, since a wait can return before the signal; if the producer
    // has already set ready, no wait happens.
    while (!ready) {
        EXPECT_EQ(condition.wait(&mutex), 0);
    }
    mutex.unlock();
    // broadcast succeeds with no thread waiting.
    EXPECT_EQ(condition.broadcast(), 0);
}

TEST_F(ThreadsTest, ConditionVariableWaitFailures)
{
    CommonConditionVariable condition;
    CommonMutex notHeld;
    const std::pair<CommonMutex*, std::string> cases[] = {
        {nullptr, "NULL Mutex Pointer"},
        {&notHeld, std::to_string(ERROR_NOT_OWNER)}, // the system refuses a wait on a mutex not held
    };
    // Both cases throw the same exception type; only the detail after the tab differs, a fixed
    // text for null and the system error number for a mutex not held.
    for (const auto& [mutex, detail] : cases) {
        try {
            condition.wait(mutex);
            FAIL() << "no exception";
        } catch (const CommonConditionVariableInterface::FailedWaitConditionVarException& e) {
            EXPECT_EQ(std::string(e.what()), "Failed to wait on condition variable\n\t" + detail);
            EXPECT_EQ(e.file(), "..\\os_dep_windows\\synchronization\\commonConditionVariable");
        }
    }
}

unsigned returnSeven(void*)
{
    return 7;
}

TEST_F(ThreadsTest, ThreadStartsSuspendedThenJoins)
{
    CommonThread thread;
    // id is 0 before a thread has been started.
    EXPECT_EQ(thread.id(), 0u);
    EXPECT_EQ(thread.start(&returnSeven, nullptr), 1u);
    EXPECT_NE(thread.id(), 0u);
    EXPECT_NE(thread.id(), CommonThread::currentId());
    // join returns nonzero on success and closes the handle.
    EXPECT_NE(thread.join(), 0);
    // The handle is closed: a second join has nothing to wait for.
    EXPECT_THROW(thread.join(), CommonThread::FailedJoinThreadException);
}

TEST_F(ThreadsTest, ThreadStartWithoutFunctionThrowsBeforeCreatingAThread)
{
    CommonThread thread;
    try {
        thread.start(nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const CommonThread::FailedCreateThreadException& e) {
        EXPECT_STREQ(e.what(), "Failed to create thread\n\tNull Function Pointer");
    }
    // No thread was created, so the id stays 0 and join has nothing to wait for.
    EXPECT_EQ(thread.id(), 0u);
    EXPECT_THROW(thread.join(), CommonThread::FailedJoinThreadException);
}

struct BlockedThread {
    // Manual-reset event that is never set, so the thread blocks until it is killed.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> unwound{false};
    std::atomic<bool> returned{false};
};

unsigned waitForever(void* argument)
{
    auto* state = static_cast<BlockedThread*>(argument);
    struct Mark {
        std::atomic<bool>& flag;
        // Runs only if the thread's stack unwinds, so it tells an unwound thread from one that
        // just stopped.
        ~Mark() { flag = true; }
    } mark{state->unwound};
    WaitForSingleObject(state->event, INFINITE);
    // Set only if the wait returns, which does not happen here.
    state->returned = true;
    return 0;
}

TEST_F(ThreadsTest, KilledThreadUnwindsAndCannotBeJoined)
{
    BlockedThread state;
    CommonThread thread;
    thread.start(&waitForever, &state);
    Sleep(10); // let it block
    // kill returns nonzero when it ends the thread.
    EXPECT_NE(thread.kill(), 0);
    // Polls until the killed thread has finished unwinding before state goes out of scope.
    while (plat::abandonedThreadCount() != 0) {
        Sleep(1);
    }
    EXPECT_TRUE(state.unwound);
    EXPECT_FALSE(state.returned);
    EXPECT_THROW(thread.join(), CommonThread::FailedJoinThreadException);
    // After a kill, the thread can be neither joined nor killed again.
    EXPECT_THROW(thread.kill(), CommonThread::FailedKillThreadException);
    // Closed only after the killed thread has stopped using it.
    CloseHandle(state.event);
}

} // namespace
