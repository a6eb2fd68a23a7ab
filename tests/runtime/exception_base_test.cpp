/*
 * Exercises RuntimeExceptionBase through small subclasses, one for each constructor form: message
 * with file and fixed line, message with file and line, a wrapped std::exception, and message with
 * exit status. Text appended with << becomes details, joined to the message by a newline and tab.
 * toString prefixes the location "file:line: ". On an object appended to in place, what() then
 * includes the location, while a thrown copy answers with message and details only. The tests also
 * cover how an empty file or a negative line shapes the location, and how numbers, characters and
 * pointers are formatted when appended.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/exception_handling/RuntimeExceptionBase.h"

namespace {

// One class for each constructor form, nested like the framework's own.
struct Thrower {
    class FixedLineException : public RuntimeExceptionBase {
    public:
        explicit FixedLineException(const std::string& file)
            : RuntimeExceptionBase("Failed to open stream", file, 29) {}
    };
    class LocatedException : public RuntimeExceptionBase {
    public:
        LocatedException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Invalid or missing tag", file, line) {}
    };
    class WrappedException : public RuntimeExceptionBase {
    public:
        explicit WrappedException(const std::exception& caught) : RuntimeExceptionBase(caught) {}
    };
    class StatusException : public RuntimeExceptionBase {
    public:
        // No file or line is given, so toString has no location part.
        StatusException() : RuntimeExceptionBase("Exit with status", 3) {}
    };
};

TEST(RuntimeExceptionBase, FreshExceptionAnswersMessageAloneThenLocatedTextAfterAppend)
{
    Thrower::LocatedException e("file.cpp", 12);
    EXPECT_STREQ(e.what(), "Invalid or missing tag");
    EXPECT_EQ(e.toString(), "file.cpp:12: Invalid or missing tag");
    // Without a status argument the exit status is 0.
    EXPECT_EQ(e.exitStatus(), 0);

    // what() turns from the bare message into the located text with the detail after "\n\t", while
    // getMessage keeps the message without a location.
    e << "x";
    EXPECT_STREQ(e.what(), "file.cpp:12: Invalid or missing tag\n\tx");
    EXPECT_EQ(e.getMessage(), "Invalid or missing tag\n\tx");
}

TEST(RuntimeExceptionBase, ThrownCopyKeepsTypeAndAnswersWithoutLocation)
{
    try {
        // The catch clause below only matches if the thrown expression still has type
        // FixedLineException, so each << in the chain must return the derived type.
        throw Thrower::FixedLineException("LogStream.cpp") << "stream at <" << std::string("C:\\a.log") << "> ("
                                                           << 8 << ")";
    } catch (const Thrower::FixedLineException& caught) {
        // Unlike the appended-to object in the previous test, the caught copy's what() has no
        // "LogStream.cpp:29: ", while toString and toWString keep it.
        EXPECT_STREQ(caught.what(), "Failed to open stream\n\tstream at <C:\\a.log> (8)");
        EXPECT_EQ(caught.toString(), "LogStream.cpp:29: Failed to open stream\n\tstream at <C:\\a.log> (8)");
        EXPECT_EQ(caught.toWString(), u"LogStream.cpp:29: Failed to open stream\n\tstream at <C:\\a.log> (8)");
        return;
    }
    // Reached only if the catch clause above did not match.
    FAIL() << "the typed exception was not caught as its own class";
}

TEST(RuntimeExceptionBase, LocationForms)
{
    struct Case {
        const char* file;
        int32_t line;
        const char* location;
        const char* text;
    };
    const Case cases[] = {
        {"a.cpp", 7, "a.cpp:7", "a.cpp:7: Invalid or missing tag"},
        {"a.cpp", 0, "a.cpp:0", "a.cpp:0: Invalid or missing tag"},
        {"a.cpp", -1, "a.cpp:", "a.cpp:: Invalid or missing tag"},
        {"", 5, "5", "5: Invalid or missing tag"},
        {"", -1, "", "Invalid or missing tag"},
    };
    for (const Case& c : cases) {
        Thrower::LocatedException e(c.file, c.line);
        EXPECT_EQ(e.getLocation(), c.location) << c.file << " " << c.line;
        EXPECT_EQ(e.toString(), c.text) << c.file << " " << c.line;
    }
}

TEST(RuntimeExceptionBase, WrappedAndStatusFormsHaveNoLocation)
{
    Thrower::WrappedException wrapped(std::runtime_error("disk full"));
    wrapped << "y";
    // A wrapped exception takes its message from the caught what() and has no location: empty
    // file, line -1.
    EXPECT_EQ(wrapped.file(), "");
    EXPECT_EQ(wrapped.line(), -1);
    EXPECT_EQ(wrapped.toString(), "disk full\n\ty");
    EXPECT_STREQ(wrapped.what(), "disk full\n\ty");

    const Thrower::StatusException status;
    EXPECT_EQ(status.exitStatus(), 3);
    EXPECT_EQ(status.toString(), "Exit with status");
    // A copy keeps the exit status.
    const Thrower::StatusException copy(status);
    EXPECT_EQ(copy.exitStatus(), 3);
}

TEST(RuntimeExceptionBase, AppendFormats)
{
    Thrower::LocatedException e("", -1);
    // An empty append adds nothing, so what() gets no "\n\t" separator.
    e << "";
    EXPECT_EQ(e.details(), "");
    EXPECT_STREQ(e.what(), "Invalid or missing tag");

    // Numbers are appended as decimal digits with no separator; 4000000000 and
    // 18446744073709551615 show that unsigned 32- and 64-bit values keep their full value.
    e << 7 << 12 << -3 << uint32_t{4000000000u} << uint64_t{18446744073709551615ull};
    EXPECT_EQ(e.details(), "712-3400000000018446744073709551615");

    // A character is itself, a signed 64-bit number its decimal digits.
    Thrower::LocatedException c("", -1);
    c << "Option: " << 'x' << int64_t{-9000000000} << '\n';
    EXPECT_EQ(c.details(), "Option: x-9000000000\n");

    Thrower::LocatedException p("", -1);
    // A pointer is written as lowercase hex with a 0x prefix and no zero padding.
    p << static_cast<const void*>(reinterpret_cast<const char*>(0xabc0));
    EXPECT_EQ(p.details(), "0xabc0");
}

TEST(RuntimeExceptionBase, CatchAsStandardException)
{
    try {
        throw Thrower::LocatedException("f.cpp", 3) << "detail";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid or missing tag\n\tdetail");
    }
}

TEST(PrintableInterface, WidensEachCharacterToOneUnit)
{
    // The byte 0xE9 widens to U+00E9, one UTF-16 unit per byte, so the four bytes of "caf\xe9"
    // give four units.
    Thrower::WrappedException e(std::runtime_error("caf\xe9"));
    const std::u16string wide = e.toWString();
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(wide[3], u'\u00e9');
}

// NonCopyable cannot be copied and has a virtual destructor, so derived objects can be deleted
// through a base pointer.
static_assert(!std::is_copy_constructible_v<Ostrel::NonCopyable>);
static_assert(std::has_virtual_destructor_v<Ostrel::NonCopyable>);

} // namespace
