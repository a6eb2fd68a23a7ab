/*
 * Checks how CommonSignalHandler saves, installs and restores SIGINT handlers, and how the
 * interrupt handler raises the interruptRequested flag and prints its notice. Each test raises
 * SIGINT itself and reads the two counters to see which handler ran. Both counters are reset by
 * the fixture, which installs countFirst as the handler an install would save. The last test holds
 * the error stream's lock on a second thread, so the interrupt notice must be written without
 * waiting for that lock.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "os_dep_windows/signal/CommonSignalHandler.h"
#include "os_dep_windows/signal/InterruptHandler.h"
#include "os_dep_windows/threads/CommonThread.h"
#include "platform/sync.h"

namespace {

// Bumped by the two handlers; volatile std::sig_atomic_t is the type a signal handler may write,
// so the test reads the new count once raise returns.
volatile std::sig_atomic_t firstCount = 0;
volatile std::sig_atomic_t secondCount = 0;

void countFirst(int)
{
    firstCount = firstCount + 1;
}

void countSecond(int)
{
    secondCount = secondCount + 1;
}

// Each test starts from a known disposition and leaves the default action.
class SignalTest : public ::testing::Test {
protected:
    // countFirst is installed before the counters are zeroed, so every test starts with countFirst
    // as the current SIGINT disposition.
    void SetUp() override
    {
        std::signal(SIGINT, &countFirst);
        firstCount = 0;
        secondCount = 0;
    }
    void TearDown() override { std::signal(SIGINT, SIG_DFL); }
};

TEST_F(SignalTest, InterruptOnlyRaisesTheFlagWhileInstalledAndRestoreBringsBackThePrevious)
{
    CommonSignalHandler handler(SIGINT);
    handler.install(); // default action installed, the test's handler saved
    handler.setHandler(&countSecond);
    // std::raise runs the handler before it returns, so the counters can be checked on the next
    // line.
    std::raise(SIGINT);
    EXPECT_EQ(secondCount, 1);
    EXPECT_EQ(firstCount, 0);

    handler.restore();
    std::raise(SIGINT);
    EXPECT_EQ(firstCount, 1);
    EXPECT_EQ(secondCount, 1);
    // Nothing is saved any more.
    EXPECT_THROW(handler.restore(), CommonSignalHandler::InvalidPreviousHandlerException);
}

TEST_F(SignalTest, RestoreWithoutInstallThrowsAndLeavesTheHandler)
{
    // A handler given to the constructor is not installed by construction alone: the raise after
    // the failed restore still reaches countFirst.
    CommonSignalHandler handler(SIGINT, &countSecond);
    try {
        handler.restore();
        FAIL() << "no exception";
    } catch (const CommonSignalHandler::InvalidPreviousHandlerException& e) {
        EXPECT_STREQ(e.what(), "The old signal handler has not been initialized");
        // file() reports a fixed path string, not this test's own file.
        EXPECT_EQ(e.file(), "..\\os_dep_windows\\signal\\commonSignalHandler");
    }
    std::raise(SIGINT);
    EXPECT_EQ(firstCount, 1);
}

TEST_F(SignalTest, SecondInstallSavesTheFirstInstalledHandler)
{
    CommonSignalHandler handler(SIGINT, &countSecond);
    handler.install(); // saves countFirst
    handler.install(); // saves countSecond, installed by the first
    // Restore goes back to the handler saved by the latest install, so countSecond, not
    // countFirst, receives the signal.
    handler.restore();
    std::raise(SIGINT);
    EXPECT_EQ(secondCount, 1);
    EXPECT_EQ(firstCount, 0);
}

TEST_F(SignalTest, SetSignalReturnsThePreviousHandlerAndReportsErrors)
{
    CommonSignalHandler handler(SIGINT);
    // setSignal acts on the signal number it is passed and returns the disposition it replaced,
    // here countFirst from SetUp.
    EXPECT_EQ(handler.setSignal(SIGINT, &countSecond), &countFirst);
    EXPECT_EQ(handler.setSignal(SIGINT, nullptr), &countSecond);
    try {
        handler.setSignal(-5, &countFirst);
        FAIL() << "no exception";
    } catch (const CommonSignalHandler::FailedSetSignalHandlerException& e) {
        const std::string text = e.what();
        // rfind with position 0 can only match at the start, so this is a starts-with check; the
        // text after the signal line is only required to end in a newline.
        EXPECT_EQ(text.rfind("Failed to modify the signal handler\n\tSignal: -5 (-5)\n", 0), 0u) << text;
        EXPECT_EQ(text.back(), '\n');
    }
}

TEST_F(SignalTest, DestructorAndSetDefaultLeaveTheDefaultAction)
{
    {
        CommonSignalHandler handler(SIGINT, &countSecond);
        handler.install();
    }
    // std::signal returns the disposition it replaces, so getting SIG_DFL back shows the
    // destructor left the default action in place.
    EXPECT_EQ(std::signal(SIGINT, SIG_DFL), SIG_DFL);

    CommonSignalHandler handler(SIGINT, &countSecond);
    handler.setHandler(&countFirst);
    handler.setDefault();
    EXPECT_EQ(std::signal(SIGINT, SIG_DFL), SIG_DFL);
}

TEST_F(SignalTest, FlashProtocolTurnsAnInterruptIntoTheFlag)
{
    CommonSignalHandler handler(SIGINT);
    // interruptRequested is global and shared with the last test, so it is cleared before each
    // use.
    interruptRequested = false;
    handler.install();
    handler.setHandler(&interruptHandler);

    testing::internal::CaptureStderr();
    std::raise(SIGINT);
    const std::string notice = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(interruptRequested);
    // Both the length and the exact text are checked, so an extra or missing byte fails even if
    // the comparison message is hard to read.
    EXPECT_EQ(notice.size(), 79u);
    EXPECT_EQ(notice, std::string("\nInterrupt detected, please wait while any active flash operations complete...\n"));

    interruptRequested = false;
    // After restore, raise reaches countFirst again and the flag stays false.
    handler.restore();
    std::raise(SIGINT);
    EXPECT_FALSE(interruptRequested);
    EXPECT_EQ(firstCount, 1); // the handler that was in place before
}

// Holds the error stream's lock, as a thread caught in the middle of a
// buffered write would, until told to let go.
struct StreamHolder {
    // Manual-reset events, created unsignalled: holding is set once the lock is held, and release
    // tells the thread to unlock.
    HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~StreamHolder()
    {
        CloseHandle(holding);
        CloseHandle(release);
    }
    // Thread entry point: locks stderr, signals that it holds it, then blocks until release is
    // set, so the lock is held across the raise.
    static unsigned hold(void* argument)
    {
        auto* self = static_cast<StreamHolder*>(argument);
        flockfile(stderr);
        SetEvent(self->holding);
        WaitForSingleObject(self->release, INFINITE);
        funlockfile(stderr);
        return 0;
    }
};

TEST_F(SignalTest, InterruptNoticeDoesNotWaitForTheBufferedErrorStream)
{
    CommonSignalHandler handler(SIGINT);
    interruptRequested = false;
    handler.setHandler(&interruptHandler);
    testing::internal::CaptureStderr(); // flushes the stream, so before it is held

    StreamHolder holder;
    CommonThread thread;
    thread.start(&StreamHolder::hold, &holder);
    // Raising before the lock is held would not test anything, so the test waits for the holder's
    // signal first.
    WaitForSingleObject(holder.holding, INFINITE);
    std::raise(SIGINT); // would block here if the notice went through the locked stream
    // The lock is released only after raise has returned; if the notice went through the locked
    // stream, this line would never be reached and the test would hang.
    SetEvent(holder.release);
    thread.join();
    const std::string notice = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(interruptRequested);
    EXPECT_EQ(notice.size(), 79u);
    // Cleared so that a later test starts with the flag down.
    interruptRequested = false;
}

} // namespace
