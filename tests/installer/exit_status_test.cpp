/*
 * Checks how internal statuses are translated for the host and how the installer's exit exceptions
 * carry a status and text. KestrumStatus is filled by initialize() and then answers contains, map
 * and find. Any status outside its table throws UnknownExitStatusException. A pair that would
 * replace an existing one throws InvalidMapOverrideException, so initialize() can run only once
 * per object. text() turns a host status into its message and needs no table. Each installer
 * exception holds a status, a what() text built from its message and any details appended with <<,
 * and an optional file and line.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "os_common/installer/InstallerExitException.h"
#include "os_common/installer/KestrumStatus.h"

namespace {

using Ostrel::Installer;
using Ostrel::KestrumStatus;

TEST(KestrumStatus, MapsEveryInternalStatus)
{
    KestrumStatus status;
    status.initialize();
    // Each pair maps an internal status to a host status, and several internal statuses share one
    // host value. For example, 2, 3 and 10 all map to 3. Statuses 103 to 150 all map to 0, whose
    // text reports a fatal error.
    const std::pair<int32_t, int32_t> table[] = {
        {0, 1},   {2, 3},   {3, 3},   {10, 3},  {20, 1},  {21, 2},  {101, 2},
        {102, 3}, {103, 0}, {106, 0}, {107, 0}, {130, 0}, {140, 0}, {150, 0},
    };
    for (const auto& [internal, host] : table) {
        EXPECT_TRUE(status.contains(internal)) << internal;
        EXPECT_EQ(status.map(internal), host) << internal;
        // find answers a pair whose second member must agree with map for the same status.
        EXPECT_EQ(status.find(internal).second, host) << internal;
    }
}

TEST(KestrumStatus, UnknownStatusThrowsWithTheStatusInItsDetails)
{
    KestrumStatus status;
    status.initialize();
    // 4 falls in the gap between the entries 3 and 10, so this covers a missing value inside the
    // table's range.
    EXPECT_FALSE(status.contains(4));
    try {
        status.map(4);
        FAIL() << "map of an unknown status must throw";
    } catch (const KestrumStatus::UnknownExitStatusException& e) {
        // what() is the fixed message, then a newline and tab, then the details line naming the
        // status that failed.
        EXPECT_STREQ(e.what(), "The exit status cannot be mapped to any known Kestrum status\n\t"
                               "Attempted to map status 4");
        // toString() puts the recorded file and line, followed by a colon and a space, before the
        // same text.
        EXPECT_EQ(e.toString(), "..\\os_common\\installer\\KestrumStatus:29: "
                                "The exit status cannot be mapped to any known Kestrum status\n\t"
                                "Attempted to map status 4");
        // The exception's own exit status is 0, whatever the status it failed to map.
        EXPECT_EQ(e.exitStatus(), 0);
    }
    try {
        status.find(-5);
        FAIL() << "find of an unknown status must throw";
    } catch (const KestrumStatus::UnknownExitStatusException& e) {
        // find throws from a different place than map, so its recorded line differs.
        EXPECT_EQ(e.line(), 38);
        EXPECT_EQ(e.details(), "Attempted to map status -5");
    }
}

TEST(KestrumStatus, MappingIsNeverReplaced)
{
    KestrumStatus status;
    status.initialize();
    try {
        // insert refuses to replace a pair even with a different host value, and the details name
        // the pair already held.
        status.insert(20, 0);
        FAIL() << "a second mapping must throw";
    } catch (const KestrumStatus::InvalidMapOverrideException& e) {
        EXPECT_EQ(e.details(), "Existing map: 20 => 1");
        EXPECT_EQ(e.line(), 21);
    }
    // A refused insert leaves the table unchanged.
    EXPECT_EQ(status.map(20), 1);

    // Filling the table twice fails on its first pair.
    EXPECT_THROW(status.initialize(), KestrumStatus::InvalidMapOverrideException);
}

TEST(KestrumStatus, HostTexts)
{
    // text() works on a const object that was never initialized, so it does not read the mapping
    // table.
    const KestrumStatus status;
    EXPECT_EQ(status.text(0), "A fatal error occurred. See engineering log for details.");
    EXPECT_EQ(status.text(1), "Selected devices updated successfully.");
    EXPECT_EQ(status.text(2), "A reboot is required to complete update.");
    EXPECT_EQ(status.text(3), "Update not attempted (or interrupted). All selected devices are either up-to-date "
                              "or have newer versions installed.");
    // Any status without a text, including a negative one, falls back to "Unknown".
    EXPECT_EQ(status.text(7), "Unknown");
    EXPECT_EQ(status.text(-1), "Unknown");
}

TEST(InstallerExitException, StatusesAndTexts)
{
    struct Case {
        const char* name;
        // Each exception is copied into this base-class field, so the checks below rely on the
        // status and the text being held in the base part.
        RuntimeExceptionBase thrown;
        int32_t status;
        const char* what;
    };
    const Case cases[] = {
        {"exit", Installer::InstallerExitException("run message"), 3, "run message"},
        {"exit located", Installer::InstallerExitException("m", "f", 9), 3, "m"},
        {"not required", Installer::FlashNotRequiredException("f"), 2, ""},
        {"no attempt", Installer::NoFlashAttemptMadeException("f", 1) << "Device discovery complete", 3,
         "\n\tDevice discovery complete"},
        {"early", Installer::EarlyReturnSuccess("f", 161), 10, ""},
        {"dependency", Installer::DependencyOrToolException("f", 387) << "Could not find", 106, "\n\tCould not find"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.thrown.exitStatus(), c.status) << c.name;
        EXPECT_STREQ(c.thrown.what(), c.what) << c.name;
    }
    // FlashNotRequiredException records a line of its own when given only a file. An exception
    // built from a message alone records -1.
    EXPECT_EQ(Installer::FlashNotRequiredException("f").line(), 973);
    EXPECT_EQ(Installer::InstallerExitException("m").line(), -1);
}

TEST(InstallerExitException, WrappedFailureKeepsTextAndTypeThroughACatch)
{
    try {
        try {
            throw std::runtime_error("disk gone");
        } catch (const std::exception& e) {
            // Wrapping a std::exception takes its what() as the message, records no file, and
            // appends the streamed text as details.
            throw Installer::DependencyOrToolException(e) << "exception while parsing component XML";
        }
    } catch (const Installer::InstallerExitException& e) {
        // Catching by a base reference keeps the dynamic type, so the wrapped class is still
        // recognisable.
        EXPECT_NE(dynamic_cast<const Installer::DependencyOrToolException*>(&e), nullptr);
        EXPECT_EQ(e.exitStatus(), 106);
        EXPECT_EQ(e.file(), "");
        EXPECT_EQ(e.getMessage(), "disk gone\n\texception while parsing component XML");
        // Without a file, toString() adds no location prefix and equals the message.
        EXPECT_EQ(e.toString(), e.getMessage());
    }
}

TEST(InstallerExitException, FinalStatusCanBeSetAfterConstruction)
{
    Installer::InstallerExitException e("Not all threads completed successfully. ");
    // setExitStatus replaces the constructor's status, and a copy keeps the replaced value.
    e.setExitStatus(21);
    const Installer::InstallerExitException copy(e);
    EXPECT_EQ(copy.exitStatus(), 21);
}

} // namespace
