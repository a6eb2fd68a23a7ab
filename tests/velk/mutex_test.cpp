/*
 * Checks the process mutexes from a second thread. A Contender takes the mutex through a scoped
 * lock and sets a flag once it holds it. Meanwhile, under virtual time, the test thread locks the
 * mutex several levels deep and unlocks one level at a time, checking that the contender stays
 * blocked until the last unlock. Further tests check that scoped guards release at scope end and
 * that each process-wide lock getter returns one shared object.
 */
#include "velk/core/ProcessLocks.h"
#include "velk/core/ProcessMutex.h"
#include "velk/core/RecursiveProcessMutex.h"
#include "velk/core/ScopedMutexLock.h"
#include "velk/core/Thread.h"

#include "platform/clock.h"
#include "platform/testing.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using Common::Synchronization::ProcessMutex;
using Common::Synchronization::RecursiveProcessMutex;
using Common::Synchronization::ScopedMutexLock;
using Common::Synchronization::Thread;
using Common::Synchronization::Threadable;

// Takes the mutex on its own thread and records when it holds it.
template <class Mutex>
class Contender : public Threadable {
public:
    // Holds only a reference, so the mutex must outlive the contender's thread.
    explicit Contender(Mutex& mutex) : mutex_(mutex) {}
    void Run() override
    {
        ScopedMutexLock<Mutex> guard(&mutex_);
        acquired = true;
    }
    std::atomic<bool> acquired{false};

private:
    Mutex& mutex_;
};

// Under virtual time a sleep of the test thread returns only once every other
// thread is blocked or finished, so a contender still not done is blocked.
void letOthersRunUntilBlocked()
{
    // Meaningful only inside a VirtualClockScope, such as the one expectBlockedUntilLastUnlock
    // installs.
    Sleep(100);
}

template <class Mutex>
void expectBlockedUntilLastUnlock(Mutex& mutex, int depth)
{
    plat::test::VirtualClockScope clock;
    for (int i = 0; i < depth; ++i) {
        mutex.Lock();
    }
    Contender<Mutex> contender(mutex);
    Thread thread(&contender);
    // The check runs before each unlock. With depth 3 the contender is checked as still waiting
    // after 0, 1 and 2 unlocks. Only the third unlock can release it, and Join then waits for
    // that.
    for (int i = 0; i < depth; ++i) {
        letOthersRunUntilBlocked();
        EXPECT_FALSE(contender.acquired) << "after " << i << " of " << depth << " unlocks";
        mutex.Unlock();
    }
    thread.Join();
    EXPECT_TRUE(contender.acquired);
}

TEST(MutexTest, RecursiveMutexHeldUntilItsOwnerUnlocksEveryLevel)
{
    RecursiveProcessMutex mutex;
    expectBlockedUntilLastUnlock(mutex, 3);
}

TEST(MutexTest, ProcessMutexLetsItsOwnerLockAgainAndNeedsEveryUnlock)
{
    ProcessMutex mutex;
    expectBlockedUntilLastUnlock(mutex, 2);
}

TEST(MutexTest, ScopedLockReleasesAtScopeEnd)
{
    RecursiveProcessMutex mutex;
    {
        ScopedMutexLock<RecursiveProcessMutex> outer(&mutex);
        // Two recursive locks in one scope. Both guards must release, or the contender started
        // after the scope would never get the mutex and Join would not return.
        ScopedMutexLock<RecursiveProcessMutex> inner(&mutex);
    }
    Contender<RecursiveProcessMutex> contender(mutex);
    Thread thread(&contender);
    thread.Join();
    EXPECT_TRUE(contender.acquired);
}

TEST(MutexTest, ProcessWideLocksAreSharedSingletons)
{
    EXPECT_EQ(Common::Synchronization::GetLibraryReenumerationMutex().get(),
              Common::Synchronization::GetLibraryReenumerationMutex().get());
    EXPECT_EQ(Common::Synchronization::GetPollerMutex().get(), Common::Synchronization::GetPollerMutex().get());
    // Distinct getters must give distinct mutexes; the casts let pointers to possibly different
    // mutex types be compared.
    EXPECT_NE(static_cast<void*>(Common::Synchronization::GetPollerMutex().get()),
              static_cast<void*>(Common::Synchronization::GetEventSourceRegistryMutex().get()));
    EXPECT_EQ(&Common::Synchronization::GetEnclosureProcessorLookupMutex(),
              &Common::Synchronization::GetEnclosureProcessorLookupMutex());
}

}  // namespace
