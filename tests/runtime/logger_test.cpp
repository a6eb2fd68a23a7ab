/*
 * Tests ComponentLogger, which sends each print to the streams chosen by a bit mask: a host stream
 * feeding a UTF-16 callback, an engineering log file, and console and error buffers. Each stream
 * formats the arguments itself. The first stream to throw stops the message for the streams after
 * it; the host stream comes before the log, and the console and error buffers after it. The logger
 * also keeps per-kind counters that become summary sentences. The fixture connects hostCallback
 * and opens C:\eng.log for every test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os_common/file/FileHandler.h"
#include "os_common/logging/ComponentLogger.h"
#include "os_common/timing/CommonTime.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "platform/testing.h"
#include "platform/thread.h"

namespace {

// Global so the plain function hostCallback can record what the host stream delivers. The fixture
// and each mask case clear it.
std::vector<std::u16string> hostLines;

void hostCallback(const std::u16string& text)
{
    hostLines.push_back(text);
}

// Reads back the console and error buffers.
class InspectableLogger : public ComponentLogger {
public:
    // Exposes the logger's console and error buffers for comparison.
    std::string consoleText() const { return consoleBuffer_.str(); }
    std::string errorText() const { return errorBuffer_.str(); }
};

class Logger : public ::testing::Test {
protected:
    Logger()
    {
        plat::test::resetMachine();
        hostLines.clear();
        // The accessors return base-class pointers. The casts reach the concrete types that have
        // setFunction and openFile, and a reference dynamic_cast throws std::bad_cast if the type
        // differs.
        dynamic_cast<ComponentLogger::HostStream&>(*logger.hostStream()).setFunction(hostCallback);
        dynamic_cast<ComponentLogger::EngineeringLog&>(*logger.engineeringLog()).openFile("C:\\eng.log", true);
    }

    plat::test::VirtualClockScope clock;
    InspectableLogger logger;
};

TEST_F(Logger, MaskSelectsStreams)
{
    struct Case {
        int32_t mask;
        bool host, file, console, error;
    };
    // 0x01 selects host, 0x02 the log, 0x04 console and 0x08 error. 0x10 selects host, log and
    // console together, so 0x18 reaches all four.
    const Case cases[] = {
        {0x00, false, false, false, false}, {0x01, true, false, false, false}, {0x02, false, true, false, false},
        {0x04, false, false, true, false},  {0x08, false, false, false, true}, {0x10, true, true, true, false},
        {0x18, true, true, true, true},     {0x05, true, false, true, false},  {0x09, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        // A fresh logger for each mask keeps earlier output out of the comparison. It opens no log
        // file, so only its log history is checked.
        InspectableLogger fresh;
        hostLines.clear();
        dynamic_cast<ComponentLogger::HostStream&>(*fresh.hostStream()).setFunction(hostCallback);
        fresh.print(c.mask, "m%d;", c.mask);
        const std::string text = "m" + std::to_string(c.mask) + ";";
        EXPECT_EQ(fresh.hostStream()->getHistory() == text, c.host);
        EXPECT_EQ(hostLines.size() == 1, c.host);
        EXPECT_EQ(fresh.engineeringLog()->getHistory() == text, c.file);
        EXPECT_EQ(fresh.consoleText() == text, c.console);
        EXPECT_EQ(fresh.errorText() == text, c.error);
    }
}

TEST_F(Logger, EachStreamFormatsTheSameArgumentsItself)
{
    logger.engineeringLog()->timestamps = true;
    const std::string prefix = "[ " + CommonTime().toString() + " ] ";
    logger.print(0x18, "%s=%d\n", "count", 3);
    logger.print(0x01, "%s", "next\n");
    // A null format prints nothing anywhere, which is why the host has only two texts.
    logger.print(0x1F, nullptr);

    ASSERT_EQ(hostLines.size(), 2u);
    EXPECT_EQ(hostLines[0], u"count=3\r\n");
    EXPECT_EQ(logger.engineeringLog()->getHistory(), prefix + "count=3\r\n");
    // Console and error keep a plain "\n", while host and log get CR LF, and only the log was
    // given time stamps.
    EXPECT_EQ(logger.consoleText(), "count=3\n");
    EXPECT_EQ(logger.errorText(), "count=3\n");

    FileManager::FileHandler file;
    ASSERT_TRUE(file.open("C:\\eng.log", FileManager::FileInterface::modeRead | FileManager::FileInterface::modeBinary));
    EXPECT_EQ(file.readAll(), prefix + "count=3\r\n");
}

TEST_F(Logger, FailingStreamStopsTheMessageThere)
{
    ASSERT_TRUE(CreateDirectoryA("C:\\logs", nullptr));
    dynamic_cast<ComponentLogger::EngineeringLog&>(*logger.engineeringLog()).openFile("C:\\logs\\e.log", true);
    ASSERT_TRUE(DeleteFileA("C:\\logs\\e.log"));
    ASSERT_TRUE(RemoveDirectoryA("C:\\logs"));
    // With all streams selected, the host gets the line first, then the log write throws because
    // its folder is gone, so console and error never see it.
    EXPECT_THROW(logger.print(0x1F, "lost\n"), LogStreamBase::FailedWriteException);
    EXPECT_EQ(hostLines.size(), 1u);
    EXPECT_EQ(logger.consoleText(), "");
    EXPECT_EQ(logger.errorText(), "");
}

DWORD printLines(LPVOID argument)
{
    auto* logger = static_cast<ComponentLogger*>(argument);
    for (int i = 0; i < 200; ++i) {
        // 0x1A reaches all four streams through 0x10, 0x08 and 0x02.
        logger->print(0x1A, "line %03d from one thread of two\n", i);
        logger->addCount(0, 1);
    }
    return 0;
}

TEST_F(Logger, TwoThreadsNeverInterleaveInsideALine)
{
    HANDLE threads[2];
    for (HANDLE& thread : threads) {
        thread = CreateThread(nullptr, 0, printLines, &logger, 0, nullptr);
        ASSERT_NE(thread, nullptr);
    }
    for (HANDLE thread : threads) {
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        CloseHandle(thread);
    }
    // Counts added from both threads must sum to 400 with none lost.
    EXPECT_EQ(logger.getCount(0), 400);
    const std::string line = "line 000 from one thread of two\n";
    for (const std::string& text : {logger.consoleText(), logger.errorText()}) {
        ASSERT_EQ(text.size(), 400 * line.size());
        for (std::size_t at = 0; at < text.size(); at += line.size()) {
            // Each line is compared from offset 8, past "line NNN", so either thread's number may
            // appear but the rest must be one whole line. Text mixed into a line would shift
            // everything after it.
            EXPECT_EQ(text.compare(at + 8, line.size() - 8, line, 8, line.size() - 8), 0) << text.substr(at, line.size());
        }
    }
    // The log has 400 lines, each one character longer because its line feed became CR LF.
    EXPECT_EQ(logger.engineeringLog()->getHistory().size(), 400 * (line.size() + 1));
}

TEST_F(Logger, CountsResetAndClear)
{
    EXPECT_EQ(logger.getCount(4), 0);
    EXPECT_EQ(logger.addCount(4, 2), 2);
    EXPECT_EQ(logger.addCount(4, 1), 3);
    EXPECT_EQ(logger.resetCount(4), 3);
    EXPECT_EQ(logger.getCount(4), 0);
    // resetCount returns the value before the reset, 0 for a kind never counted.
    EXPECT_EQ(logger.resetCount(9), 0);
    logger.addCount(0, 5);
    logger.clearCounts();
    EXPECT_EQ(logger.getCount(0), 0);
    // With every count zero the summary is empty.
    EXPECT_EQ(logger.getSummary(), "");
}

TEST_F(Logger, SummarySentences)
{
    const struct {
        int32_t kind;
        const char* one;
        const char* two;
    } cases[] = {
        {0, "1 flash attempt failed", "2 flash attempts failed"},
        {1, "Ostrel opted to not flash 1 device", "Ostrel opted to not flash 2 devices"},
        {2, "User opted to not flash 1 device", "User opted to not flash 2 devices"},
        {3, "1 new FW image has been activated", "2 new FW images have been activated"},
        {4, "Reboot needed to activate 1 new FW image", "Reboot needed to activate 2 new FW images"},
        {5, "Power cycle needed to activate 1 new FW image", "Power cycle needed to activate 2 new FW images"},
        {6, "1 flash attempt failed due to user interrupt", "2 flash attempts failed due to user interrupt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(logger.summarySentence(c.kind), "");
        logger.addCount(c.kind, 1);
        EXPECT_EQ(logger.summarySentence(c.kind), c.one);
        logger.addCount(c.kind, 1);
        EXPECT_EQ(logger.summarySentence(c.kind), c.two);
        logger.resetCount(c.kind);
    }
    // Kind 7 and negative kinds give no sentence even when counted.
    logger.addCount(7, 4);
    EXPECT_EQ(logger.summarySentence(7), "");
    EXPECT_EQ(logger.summarySentence(-1), "");

    logger.addCount(3, 2);
    logger.addCount(0, 1);
    // The summary joins the non-empty sentences in kind order with newlines, with none after the
    // last.
    EXPECT_EQ(logger.getSummary(), "1 flash attempt failed\n2 new FW images have been activated");
}

TEST_F(Logger, DeleteFileReportsByResult)
{
    // deleteFile returns false for a missing file and true when it removes one, and forward
    // slashes are accepted.
    EXPECT_FALSE(ComponentLogger::deleteFile("C:\\missing.log"));
    FileManager::FileHandler file;
    ASSERT_TRUE(file.open("C:/made.log", FileManager::FileInterface::modeWrite));
    file.close();
    EXPECT_TRUE(ComponentLogger::deleteFile("C:/made.log"));
    EXPECT_FALSE(FileManager::fileExists("C:\\made.log"));
}

} // namespace
