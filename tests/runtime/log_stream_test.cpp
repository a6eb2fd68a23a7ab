/*
 * Tests the logging streams. The base stream formats printf text, turns bare line feeds into CR
 * LF, can put a time stamp at the start of each new line, and keeps everything in a history
 * string. The locked variant turns a failure while appending into FailedWriteException and
 * releases its mutex. The function variant passes each formatted text, widened to UTF-16, to a
 * callback. The file variant writes to a file and rewrites it from the whole history after it
 * vanishes. The output variant writes raw text to a std::ostream and keeps no history. DebugTracer
 * copies text to a target printer and to standard error only while tracing is on.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "os_common/file/FileHandler.h"
#include "os_common/file/PathFunctions.h"
#include "os_common/logging/DebugTracer.h"
#include "os_common/logging/FileLogStream.h"
#include "os_common/logging/FunctionLogStream.h"
#include "os_common/logging/OutputLogStream.h"
#include "os_common/logging/SafeLogStreamBase.h"
#include "os_common/timing/CommonTime.h"
#include "os_dep_windows/synchronization/CommonMutex.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "platform/testing.h"
#include "platform/thread.h"

namespace {

using FileStream = FileLogStream<CommonMutex, FileManager::FileHandler>;

// Returns "<missing>" when the file cannot be opened, so an absent file can be told apart from an
// empty one.
std::string readHostFile(const std::string& windowsPath)
{
    FileManager::FileHandler file;
    if (!file.open(windowsPath.c_str(), FileManager::FileInterface::modeRead | FileManager::FileInterface::modeBinary)) {
        return "<missing>";
    }
    return file.readAll();
}

// Each test runs on a fresh machine in virtual time, so the time prefix
// stays the same while it runs.
class LogStreams : public ::testing::Test {
protected:
    LogStreams() { plat::test::resetMachine(); }

    // The prefix is the current time in square brackets plus a space. The clock is virtual, so
    // computing it before printing matches what the stream writes.
    static std::string prefix() { return "[ " + CommonTime().toString() + " ] "; }

    plat::test::VirtualClockScope clock;
};

TEST_F(LogStreams, FormatWithoutTimestampsOnlyNormalisesLineEnds)
{
    // A lone \n becomes \r\n, an existing \r\n is kept and a lone \r is left alone, so "\n\r\n\r"
    // becomes "\r\n\r\n\r".
    const std::pair<const char*, const char*> cases[] = {
        {"\r\n", "\r\n"}, {"\n", "\r\n"}, {"\r", "\r"}, {"a\r\nb\nc", "a\r\nb\r\nc"}, {"", ""}, {"\n\r\n\r", "\r\n\r\n\r"},
    };
    LogStreamBase stream;
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(stream.format(text), expected) << text;
    }
}

TEST_F(LogStreams, TimestampsStartEveryLineButNotContinuations)
{
    LogStreamBase stream;
    stream.timestamps = true;
    const std::string p = prefix();
    // printf returns the length before line-end conversion: 4 for "a\nb\n" although 6 characters
    // reach the history.
    EXPECT_EQ(stream.printf("a\nb\n"), 4);
    EXPECT_EQ(stream.getHistory(), p + "a\r\n" + p + "b\r\n");
    stream.printf("c");
    stream.printf("d");
    stream.printf(" e\r\nf");
    // The stream remembers whether the last text ended a line: "c" gets a prefix, "d" and " e"
    // continue that line, and "f" after the CR LF gets a new prefix.
    EXPECT_EQ(stream.getHistory(), p + "a\r\n" + p + "b\r\n" + p + "cd e\r\n" + p + "f");
    stream.printf("\n");
    stream.printf("\n");
    // An empty line still starts with the prefix.
    EXPECT_EQ(stream.getHistory(), p + "a\r\n" + p + "b\r\n" + p + "cd e\r\n" + p + "f\r\n" + p + "\r\n");
}

TEST_F(LogStreams, PrintfAndWriteEdges)
{
    LogStreamBase stream;
    EXPECT_EQ(stream.printf(nullptr), -1);
    EXPECT_EQ(stream.printf("%s", ""), 0);
    EXPECT_EQ(stream.printf("%s", "x"), 1);
    // A write with a length stops at the first null character, so only "ab" is kept. A negative
    // length, or a null text with a length, writes nothing and returns 0, while a null text alone
    // returns -1.
    EXPECT_EQ(stream.write("ab\0cd", 5), 2);
    EXPECT_EQ(stream.write("zz", -1), 0);
    EXPECT_EQ(stream.write(static_cast<const char*>(nullptr), 3), 0);
    EXPECT_EQ(stream.write(static_cast<const char*>(nullptr)), -1);
    PrintInterface& printer = stream;
    // Writing through the base interface reaches the same history, and a std::string is accepted
    // through <<.
    printer << std::string("q\n");
    EXPECT_EQ(printer.write(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(stream.getHistory(), "xabq\r\n");

    // A formatter encoding error (a wide character the classic locale cannot
    // convert) ends at once with -1 instead of growing the buffer.
    EXPECT_EQ(stream.printf("%ls", L"\u00e9"), -1);
    EXPECT_EQ(stream.getHistory(), "xabq\r\n");
}

TEST_F(LogStreams, LongTextsGrowTheBuffer)
{
    // Lengths just below, at and above 1024 and 2048, plus one well past them. Each must come back
    // whole.
    for (std::size_t length : {1023u, 1024u, 2047u, 2048u, 5000u}) {
        LogStreamBase stream;
        const std::string text(length, 'x');
        EXPECT_EQ(stream.printf("%s", text.c_str()), static_cast<int>(length));
        EXPECT_EQ(stream.getHistory(), text);
    }
}

// A locked stream whose history refuses text on demand.
class RefusingStream : public SafeLogStreamBase<CommonMutex> {
public:
    // The override lets a test make the locked write fail part way, after the stream has started
    // writing.
    void append(const std::string& text) override
    {
        if (refuse) {
            throw std::runtime_error("history refused");
        }
        SafeLogStreamBase::append(text);
    }

    // Whether another thread can take the stream's mutex now.
    bool lockIsFree()
    {
        // The probe runs on a separate thread, so the answer shows whether some other thread could
        // take the mutex.
        HANDLE thread = CreateThread(nullptr, 0, probe, &mutex_, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        DWORD taken = 0;
        GetExitCodeThread(thread, &taken);
        CloseHandle(thread);
        return taken == 1;
    }

    bool refuse = false;

private:
    static DWORD probe(LPVOID argument)
    {
        auto* mutex = static_cast<CommonMutex*>(argument);
        // A nonzero tryLock result means the mutex is held elsewhere. On success the probe
        // releases it and exits with 1.
        if (mutex->tryLock() != 0) {
            return 0;
        }
        mutex->unlock();
        return 1;
    }
};

TEST_F(LogStreams, LockedOutputWrapsAFailureAndReleasesTheLock)
{
    RefusingStream stream;
    stream.refuse = true;
    try {
        stream.printf("x\n");
        FAIL() << "no failure";
    } catch (const LogStreamBase::FailedWriteException& e) {
        // The runtime_error's text becomes what(), and the wrapping exception has no location.
        EXPECT_STREQ(e.what(), "history refused");
        EXPECT_EQ(e.getLocation(), "");
    }
    // The mutex must be free after the throw, or the next printf would block.
    EXPECT_TRUE(stream.lockIsFree());
    stream.refuse = false;
    EXPECT_EQ(stream.printf("y"), 1);
    EXPECT_EQ(stream.getHistory(), "y");
}

TEST_F(LogStreams, FunctionStreamHandsWideCrLfTextToTheCallback)
{
    // A static local can be used from the lambda without a capture.
    static std::vector<std::u16string> received;
    received.clear();
    FunctionLogStream<CommonMutex> stream;
    stream.printf("before\n");
    // Text printed before a function is set, or after it is cleared, goes only to the history.
    stream.setFunction([](const std::u16string& text) { received.push_back(text); });
    stream.printf("%s %d\n", "caf\xE9", 7);
    stream.setFunction(nullptr);
    stream.printf("after");
    ASSERT_EQ(received.size(), 1u);
    // The callback sees 0xE9 widened to U+00E9 and the line feed as CR LF, while the history keeps
    // the narrow byte.
    EXPECT_EQ(received[0], u"caf\u00e9 7\r\n");
    EXPECT_EQ(stream.getHistory(), "before\r\ncaf\xE9 7\r\nafter");
}

TEST_F(LogStreams, FileStreamWritesEveryLineAndRecreatesADeletedFile)
{
    const std::string path = "C:\\engineering.log";
    FileStream stream;
    stream.timestamps = true;
    const std::string p = prefix();
    // Overwrite true starts the file empty.
    stream.openFile(path.c_str(), true);
    EXPECT_EQ(stream.getPath(), path);
    stream.printf("one\n");
    EXPECT_EQ(readHostFile(path), p + "one\r\n");

    ASSERT_TRUE(DeleteFileA(path.c_str()));
    stream.printf("two\n");
    // The deleted file was recreated with the whole history, so it again matches the history
    // exactly.
    EXPECT_EQ(readHostFile(path), p + "one\r\n" + p + "two\r\n");
    EXPECT_EQ(stream.getHistory(), readHostFile(path));

    // Reopening the current path without overwrite appends.
    stream.openFile(nullptr, false);
    stream.printf("three");
    EXPECT_EQ(readHostFile(path), stream.getHistory());
    // With overwrite the file starts empty; the history stays whole.
    stream.openFile(nullptr, true);
    stream.printf("\nfour\n");
    // The leading "\n" ends the pending "three" line, so the new file starts with an unprefixed CR
    // LF before "four" gets its own prefix.
    EXPECT_EQ(readHostFile(path), "\r\n" + p + "four\r\n");
    EXPECT_EQ(stream.getHistory(), p + "one\r\n" + p + "two\r\n" + p + "three\r\n" + p + "four\r\n");
}

TEST_F(LogStreams, FileStreamWithoutPathKeepsHistoryOnly)
{
    FileStream stream;
    stream.printf("kept\n");
    stream.openFile("C:\\first.log", true);
    // An empty path detaches the file. C:\first.log stays empty because "kept" was printed before
    // it was opened with overwrite, and nothing reached it afterwards.
    stream.setFile("", true);
    stream.printf("only in memory\n");
    EXPECT_EQ(stream.getPath(), "");
    EXPECT_EQ(readHostFile("C:\\first.log"), "");
    EXPECT_EQ(stream.getHistory(), "kept\r\nonly in memory\r\n");
}

TEST_F(LogStreams, FileStreamOpenFailures)
{
    const std::string path = "C:\\no\\such\\dir\\x.log";
    FileStream stream;
    try {
        // setFile throws FailedOpenException, located in the stream source, with the path and its
        // length as detail. openFile raises FailedSetFileException with the same text but no
        // location.
        stream.setFile(path.c_str(), false);
        FAIL() << "opened";
    } catch (const FileStream::FailedOpenException& e) {
        EXPECT_EQ(e.toString(), "..\\os_common\\logging\\fileLogStream:29: Failed to open stream\n\tstream at <" + path +
                                    "> (" + std::to_string(path.size()) + ")");
    }
    try {
        stream.openFile(path.c_str(), true);
        FAIL() << "opened";
    } catch (const FileStream::FailedSetFileException& e) {
        EXPECT_STREQ(e.what(), ("Failed to open stream\n\tstream at <" + path + "> (" +
                                std::to_string(path.size()) + ")").c_str());
        EXPECT_EQ(e.getLocation(), "");
    }
}

TEST_F(LogStreams, FileStreamThatCannotBeRestoredFailsButKeepsHistory)
{
    ASSERT_TRUE(CreateDirectoryA("C:\\logs", nullptr));
    FileStream stream;
    stream.openFile("C:\\logs\\x.log", true);
    stream.printf("first\n");
    ASSERT_TRUE(DeleteFileA("C:\\logs\\x.log"));
    // With the folder gone too, the next write cannot recreate the file.
    ASSERT_TRUE(RemoveDirectoryA("C:\\logs"));
    try {
        stream.printf("second\n");
        FAIL() << "write to a vanished folder succeeded";
    } catch (const LogStreamBase::FailedWriteException& e) {
        EXPECT_STREQ(e.what(), "Failed to write to stream\n\tFile no longer exists or is not writable");
    }
    // The failed line is still in the history, which is what lets a later write restore it.
    EXPECT_EQ(stream.getHistory(), "first\r\nsecond\r\n");

    // Once the folder is back, the next line restores the whole history.
    ASSERT_TRUE(CreateDirectoryA("C:\\logs", nullptr));
    stream.printf("third\n");
    EXPECT_EQ(readHostFile("C:\\logs\\x.log"), "first\r\nsecond\r\nthird\r\n");
}

TEST_F(LogStreams, OutputStreamWritesRawTextAndReportsAFailedStream)
{
    std::ostringstream sink;
    OutputLogStream stream(sink);
    // The output stream writes text as given, with no CR LF conversion and no history; printf
    // returns 5 for "a\nb 5".
    EXPECT_EQ(stream.printf("a\nb %d", 5), 5);
    EXPECT_EQ(sink.str(), "a\nb 5");
    EXPECT_EQ(stream.getHistory(), "");

    sink.setstate(std::ios::badbit);
    try {
        stream.printf("lost");
        FAIL() << "no failure";
    } catch (const OutputLogStream::FailedWriteException& e) {
        EXPECT_STREQ(e.what(), "Failed to write data to terminal stream");
        EXPECT_EQ(e.line(), 18);
    }
}

// A printer that records what it is given, or throws.
class Recorder : public PrintInterface {
public:
    using PrintInterface::write;
    // Only the text form is overridden. The using declaration above keeps the base class's other
    // write overloads visible, which this override would otherwise hide.
    int write(const char* text) override
    {
        if (fail) {
            throw std::runtime_error("target broken");
        }
        seen += text;
        return static_cast<int>(std::string(text).size());
    }
    std::string seen;
    bool fail = false;
};

TEST_F(LogStreams, DebugTracerCopiesToTargetAndStandardErrorOnlyWhenSwitchedOn)
{
    Recorder target;
    DebugTracer tracer;
    // setTracerTarget returns the previous target, so the test can put it back at the end.
    PrintInterface* previous = DebugTracer::setTracerTarget(&target);

    // While tracing is off, write still counts the text plus an added line end, 6 for "quiet", but
    // the target gets nothing.
    EXPECT_EQ(tracer.write("quiet"), 6);
    EXPECT_EQ(target.seen, "");

    DebugTracer::setTraceEnabled(true);
    testing::internal::CaptureStderr();
    // A missing line end is added, so "line" becomes "line\n" and counts 5, while "done\n" also
    // counts 5.
    EXPECT_EQ(tracer.write("line"), 5);
    EXPECT_EQ(tracer.write("done\n"), 5);
    EXPECT_EQ(tracer.write(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(tracer.printf("%d\n", 42), 3);
    target.fail = true;
    // The target now throws. The tracer still writes the text to standard error, then a warning
    // with the exception's message instead of letting it propagate.
    DebugTracer::trace("boom\n");
    const std::string errors = testing::internal::GetCapturedStderr();
    DebugTracer::setTraceEnabled(false);

    EXPECT_EQ(target.seen, "line\ndone\n42\n");
    EXPECT_EQ(errors, "line\ndone\n42\nboom\nWarning: Exception thrown in debugger: target broken\n");
    EXPECT_EQ(DebugTracer::setTracerTarget(previous), &target);
}

} // namespace
