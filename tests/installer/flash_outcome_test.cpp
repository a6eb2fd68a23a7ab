/*
 * Checks the outcome exceptions the flash tasks throw: each class's exit status, its default
 * message and the family it belongs to. Every outcome is thrown and caught as
 * FlashTask::FlashException, as the flash loop catches it, so the status and text are read through
 * the base after a real throw. The second test relies on handler order: a handler for a sibling
 * class placed first must be skipped for the throw to reach the intended family.
 */
#include <gtest/gtest.h>

#include <string>

#include "os_common/flash/DiskFlashTask.h"
#include "os_common/flash/FlashTask.h"
#include "os_common/flash/HostFlashTask.h"

namespace {

using Ostrel::DiskFlashTask;
using Ostrel::FlashTask;
using Ostrel::HostFlashTask;

// Throws the outcome and catches it the way the flash loop does, most
// specific class first; answers the status and the text a catcher reads.
template <typename Outcome>
std::pair<int32_t, std::string> throwAndCatch(const Outcome& outcome)
{
    try {
        // The throw copies the object as the exact class given by the template parameter, so no
        // part is lost before the catch.
        throw outcome;
    } catch (const FlashTask::FlashException& e) {
        // what() is turned into a std::string here, since the pointer it returns belongs to e and
        // is not valid after the handler ends.
        return {e.exitStatus(), e.what()};
    }
}

TEST(FlashOutcome, CodesMessagesAndFamilies)
{
    struct Case {
        const char* name;
        std::pair<int32_t, std::string> caught;
        int32_t status;
        const char* message;
    };
    // Statuses group by family: 20 for an immediate success, 21 for deferred forms, 101 for a
    // deferred success with a log, 102 for an interrupt, 103 for not allowed, and 107 for flash
    // failures, including the disk task's. 130 covers command failures, including the hot-plug
    // pause and resume ones. The two base classes give 0. A constructor taking only a file and a
    // line uses the class's fixed message, and a leading string replaces it, as "failed text"
    // shows.
    const Case cases[] = {
        {"immediate", throwAndCatch(FlashTask::ImmediateFlashSuccessException("f", 1)), 20,
         "NDU flashing completed successfully"},
        {"generic deferred", throwAndCatch(FlashTask::FlashDeferredGenericSuccessException("queued", "f", 1)), 21,
         "queued"},
        {"deferred", throwAndCatch(FlashTask::DeferredFlashSuccessException("f", 1)), 21,
         "Deferred flashes will be performed on next system reboot"},
        {"power cycle", throwAndCatch(FlashTask::DeferredFlashSuccessPowerCycleException("f", 1)), 21,
         "Deferred flashes will be performed on next system power cycle"},
        {"with log", throwAndCatch(FlashTask::DeferredFlashSuccessWithLogException("f", 1)), 101,
         "Deferred flashes will be performed on next system reboot"},
        {"interrupt", throwAndCatch(FlashTask::FlashingInterruptException("f", 1)), 102, "Flashing interrupted"},
        {"not allowed", throwAndCatch(FlashTask::FlashNotAllowedException("f", 1)), 103,
         "Cancelled queued flashes, if any"},
        {"failed", throwAndCatch(FlashTask::FlashFailedException("f", 1)), 107, "Flash failed"},
        {"failed text", throwAndCatch(FlashTask::FlashFailedException("bad image", "f", 1)), 107, "bad image"},
        {"pyrel", throwAndCatch(DiskFlashTask::PyrelFlashFailedException("f", 1)), 107, "Pyrel flash failed"},
        {"direct", throwAndCatch(DiskFlashTask::DirectFlashFailedException("f", 1)), 107, "Direct flash failed"},
        {"command", throwAndCatch(FlashTask::CommandFailureException("f", 1)), 130, "Command failed"},
        {"pause", throwAndCatch(HostFlashTask::FailedPauseHotplugEvents("f", 1)), 130,
         "A failure occurred when pausing hot-plug events on the controller"},
        {"resume", throwAndCatch(HostFlashTask::FailedResumeHotplugEvents("f", 1)), 130,
         "A failure occurred when resuming hot-plug events on the controller"},
        {"unexpected", throwAndCatch(FlashTask::UnexpectedErrorException("f", 1)), 140, "Unexpected error"},
        {"internal", throwAndCatch(FlashTask::InternalErrorException("f", 1)), 150, "Internal error"},
        {"success base", throwAndCatch(FlashTask::FlashSuccessException("done", "f", 1)), 0, "done"},
        {"plain", throwAndCatch(FlashTask::FlashException("no location")), 0, "no location"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.caught.first, c.status) << c.name;
        EXPECT_EQ(c.caught.second, c.message) << c.name;
    }
}

TEST(FlashOutcome, ClassesKeepTheirFamilyThroughAThrow)
{
    // A resume failure is a command failure, not a flash failure.
    try {
        // Each streamed item, the number included, is appended as text to one details line.
        throw HostFlashTask::FailedResumeHotplugEvents("hostFlashTask", 88) << "controller " << 3;
    } catch (const FlashTask::FlashFailedException&) {
        FAIL() << "caught as a flash failure";
    } catch (const FlashTask::CommandFailureException& e) {
        EXPECT_EQ(e.exitStatus(), 130);
        // toString() is the file and line, the message, and then the details after a newline and
        // tab.
        EXPECT_EQ(e.toString(), "hostFlashTask:88: A failure occurred when resuming hot-plug events on the "
                                "controller\n\tcontroller 3");
    }

    // The power-cycle success is a deferred success, and the flash loop tells
    // it apart by its own class.
    try {
        throw FlashTask::DeferredFlashSuccessPowerCycleException("f", 1);
    } catch (const FlashTask::DeferredFlashSuccessException&) {
        FAIL() << "a power-cycle success is not the reboot form";
    } catch (const FlashTask::FlashDeferredGenericSuccessException& e) {
        EXPECT_EQ(e.exitStatus(), 21);
    }

    // Built from a message alone, it records no file and the line -1, like InstallerExitException.
    const FlashTask::FlashException plain("m");
    EXPECT_EQ(plain.file(), "");
    EXPECT_EQ(plain.line(), -1);
}

} // namespace
