/*
 * Checks the process-wide debug log through in-memory sinks. A message reaches every sink whose
 * mask shares a bit with the message mask, and each line is written as separate pieces behind a
 * local-time stamp. The tests also cover the cut of long messages, the fixed hex-dump layout,
 * whole lines from parallel threads, and a file sink that appends, empties or silently drops
 * writes. The sinks here get distinct mask bits, so one test's messages never land in another
 * test's sink.
 */
#include "velk/core/DebugLog.h"
#include "velk/core/OutputStreamToFile.h"
#include "velk/core/Thread.h"

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Collects what the debug log writes, one entry per Write call.
class MemoryStream : public Common::OutputStream {
public:
    // Each call is stored as a separate string rather than joined at once, so tests can check how
    // a line was split into writes as well as the joined text; the 64-bit length is narrowed to
    // size_t for the string constructor.
    void Write(const char* data, std::uint64_t length) override
    {
        pieces.emplace_back(data, static_cast<std::size_t>(length));
    }
    std::string Text() const
    {
        std::string text;
        for (const std::string& piece : pieces) {
            text += piece;
        }
        return text;
    }
    // getline drops each newline and yields no empty trailing entry, so a log of n newline-ended
    // lines gives n entries.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(Text());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // Public so a test can clear it between checks and compare the raw split directly.
    std::vector<std::string> pieces;
};

// Registers a fresh in-memory sink under mask and returns it so the test can read what reached it.
Common::shared_ptr<MemoryStream> addSink(int mask)
{
    Common::shared_ptr<MemoryStream> sink(new MemoryStream);
    Common::AddDebugLogStream(mask, sink);
    return sink;
}

// Drops the "[date time] " prefix of each line.
std::vector<std::string> messages(const MemoryStream& sink)
{
    std::vector<std::string> lines = sink.Lines();
    for (std::string& line : lines) {
        // find takes the first "] ", which closes the stamp, and +2 skips it and the blank, so
        // "[stamp] segment 3" becomes "segment 3" even if the message itself holds "] ".
        line = line.substr(line.find("] ") + 2);
    }
    return lines;
}

// Sinks are process-wide and never removed, so only a fresh process shows
// the library before its first sink.
TEST(DebugLogDeathTest, SilentUntilASinkIsRegistered)
{
    // The threadsafe style runs the child as a new run of the test binary limited to this test, so
    // the child starts with no sinks even though the parent process already registered some.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only when logging and hex dumping with no sink returned normally and
    // IsDebugLogEnabled went from false to true after the first sink; the empty pattern accepts
    // any stderr output.
    EXPECT_EXIT(
        {
            const bool before = Common::IsDebugLogEnabled();
            Common::DebugLog("%s", "nobody listens");
            Common::DebugLogHexDump(0x2000, "abc", 3);
            addSink(0x0001);
            std::exit(!before && Common::IsDebugLogEnabled() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(DebugLogTest, MessagesReachTheSinksWhoseMaskSharesABit)
{
    Common::shared_ptr<MemoryStream> reenumeration = addSink(0x0004);
    Common::shared_ptr<MemoryStream> flashing = addSink(0x0002);
    Common::shared_ptr<MemoryStream> discovery = addSink(0x0008);
    Common::shared_ptr<MemoryStream> operations = addSink(0x0001);
    EXPECT_TRUE(Common::IsDebugLogEnabled());

    // Mask 0x0001 reaches only the operations sink; 0x1004 shares just bit 0x0004, so only the
    // reenumeration sink gets it; 0x1FFF covers bits 0x0001 to 0x0008, so all four sinks get it;
    // DebugLog without a mask reaches only the 0x0001 sink; 0x2000 shares no bit with any of them.
    Common::DebugLogMasked(0x0001, "Performing Operation: %s", "OPERATION_X");
    Common::DebugLogMasked(0x1004, "Operation %s allowed for device %s", "OPERATION_X", "D1");
    Common::DebugLogMasked(0x1FFF, "segment %d", 3);
    Common::DebugLog("plain %u", 7u);
    Common::DebugLogMasked(0x2000, "payload");

    EXPECT_EQ(messages(*reenumeration),
              (std::vector<std::string>{"Operation OPERATION_X allowed for device D1", "segment 3"}));
    EXPECT_EQ(messages(*flashing), (std::vector<std::string>{"segment 3"}));
    EXPECT_EQ(messages(*discovery), (std::vector<std::string>{"segment 3"}));
    EXPECT_EQ(messages(*operations),
              (std::vector<std::string>{"Performing Operation: OPERATION_X", "segment 3", "plain 7"}));
}

TEST(DebugLogTest, LineCarriesTheLocalTimeAndEachPieceIsWrittenOnItsOwn)
{
    plat::test::VirtualClockScope clock;
    const std::time_t utc = 1767323045;  // 2026-01-02 03:04:05 UTC
    // setWallClock takes milliseconds, hence the seconds value times 1000.
    plat::test::setWallClock(static_cast<std::int64_t>(utc) * 1000);
    std::tm local{};
    // The expected stamp shifts the UTC seconds by the zone offset in minutes times 60 and then
    // breaks them down with gmtime, so the check holds in any time zone; an offset of +120 adds
    // 7200 seconds.
    ASSERT_TRUE(plat::gmtime(utc + plat::timeZoneOffsetMinutes() * 60, &local));
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

    Common::shared_ptr<MemoryStream> sink = addSink(0x4000);
    Common::DebugLogMasked(0x4000, "Reenumerate Start: %s.%s.%s.%s", "3", "10", "2", "0");
    // Five separate writes: the opening bracket, the stamp, the closing bracket with its blank,
    // the formatted message, and the newline.
    EXPECT_EQ(sink->pieces,
              (std::vector<std::string>{"[", stamp, "] ", "Reenumerate Start: 3.10.2.0", "\n"}));

    sink->pieces.clear();
    // With the third argument false no stamp is written; the fourth argument set on the second
    // call adds the newline, so the two texts run together as "baretext\n".
    Common::DebugLogWrite(0x4000, "bare", false, false);
    Common::DebugLogWrite(0x4000, "text", false, true);
    EXPECT_EQ(sink->Text(), "baretext\n");
}

TEST(DebugLogTest, LongMessagesAreCutAt2047Characters)
{
    Common::shared_ptr<MemoryStream> sink = addSink(0x8000);
    const std::string longText(3000, 'x');
    // A 3000-character argument gives a single line whose message is exactly 2047 characters, so
    // the cut drops the rest but the line still ends with its newline.
    Common::DebugLogMasked(0x8000, "%s", longText.c_str());
    ASSERT_EQ(sink->Lines().size(), 1u);
    EXPECT_EQ(messages(*sink)[0], std::string(2047, 'x'));
}

TEST(DebugLogTest, HexDumpPadsTheShortLastLine)
{
    Common::shared_ptr<MemoryStream> sink = addSink(0x10000);
    unsigned char data[20];
    for (int i = 0; i < 20; ++i) {
        // Byte i holds 0x3C + i, so byte 2 is 0x3E ('>') and byte 19 is 0x4F ('O'); the first two
        // bytes are then set to 0x00 and 0x7F to show that unprintable bytes appear as '.' in the
        // text column.
        data[i] = static_cast<unsigned char>(0x3C + i);
    }
    data[0] = 0x00;
    data[1] = 0x7F;
    Common::DebugLogHexDump(0x10000, data, 20);
    // Header and 64-dash ruler, then rows of a blank, a three-digit hex offset, two blanks, one
    // "XX " group per byte and the printable text; the last row has 4 bytes, and its 12 missing
    // groups of 3 characters become 36 blanks, so the text starts at column 54 as on full rows.
    const std::vector<std::string> expected = {
        "      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 0123456789ABCDEF",
        "      " + std::string(64, '-'),
        " 000  00 7F 3E 3F 40 41 42 43 44 45 46 47 48 49 4A 4B ..>?@ABCDEFGHIJK",
        " 010  4C 4D 4E 4F " + std::string(36, ' ') + "LMNO",
    };
    EXPECT_EQ(messages(*sink), expected);

    sink->pieces.clear();
    // Zero length prints only the header and ruler; a null pointer with length 16 gives the same
    // two lines.
    Common::DebugLogHexDump(0x10000, data, 0);
    EXPECT_EQ(messages(*sink).size(), 2u) << "header and ruler only";
    sink->pieces.clear();
    Common::DebugLogHexDump(0x10000, nullptr, 16);
    EXPECT_EQ(messages(*sink).size(), 2u);
}

TEST(DebugLogTest, HexDumpOfLargeOffsetsKeepsTheColumnAndEveryDigit)
{
    Common::shared_ptr<MemoryStream> sink = addSink(0x20000);
    std::vector<unsigned char> data(0x10012, 0x41);
    // 0x10012 bytes fill 0x1001 rows of 16 plus one row of 2, 0x1002 rows after the header and
    // ruler.
    Common::DebugLogHexDump(0x20000, data.data(), static_cast<int>(data.size()));
    const std::vector<std::string> lines = messages(*sink);
    ASSERT_EQ(lines.size(), 2u + 0x1002);
    // Builds count groups of "41 ", the hex form of the filler 'A'.
    auto groups = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "41 ";
        }
        return text;
    };
    struct Case {
        std::size_t line;
        std::string text;
    };
    const Case cases[] = {
        {0xFF, " FF0  " + groups(16) + std::string(16, 'A')},
        // A four-digit offset: the hex part is still cut to 54 characters,
        // which leaves out the last blank only.
        {0x100, " 1000  " + groups(15) + "41" + std::string(16, 'A')},
        // A five-digit offset would lose a digit at 54: the part widens.
        {0x1000, " 10000  " + groups(15) + "41" + std::string(16, 'A')},
        {0x1001, " 10010  " + groups(2) + std::string(41, ' ') + "AA"},
    };
    for (const Case& c : cases) {
        // Rows 0 and 1 are the header and ruler, hence the offset of 2.
        EXPECT_EQ(lines[2 + c.line], c.text) << "line " << c.line;
    }

    sink->pieces.clear();
    Common::DebugLogHexDump(0x20000, data.data(), 0x1002);
    // 0x1002 bytes end in a two-byte row at offset 0x1000, and its 7 + 6 + 41 = 54 characters put
    // the text at the same column as the three-digit rows.
    EXPECT_EQ(messages(*sink).back(), " 1000  " + groups(2) + std::string(41, ' ') + "AA");
}

TEST(DebugLogTest, WholeLinesFromParallelThreadsDoNotInterleave)
{
    plat::test::VirtualClockScope clock;
    Common::shared_ptr<MemoryStream> sink = addSink(0x40000);
    class Writer : public Common::Synchronization::Threadable {
    public:
        explicit Writer(char letter) : letter_(letter) {}
        void Run() override
        {
            for (int i = 0; i < 200; ++i) {
                // Two threads each log 200 lines of 40 identical letters; both are joined before
                // the sink is read, and every one of the 400 lines must be all 'a' or all 'b',
                // never a mix.
                Common::DebugLogMasked(0x40000, "%s", std::string(40, letter_).c_str());
            }
        }

    private:
        char letter_;
    };
    Writer a('a'), b('b');
    Common::Synchronization::Thread first(&a), second(&b);
    first.Join();
    second.Join();
    const std::vector<std::string> lines = messages(*sink);
    ASSERT_EQ(lines.size(), 400u);
    for (const std::string& line : lines) {
        EXPECT_TRUE(line == std::string(40, 'a') || line == std::string(40, 'b')) << line;
    }
}

std::string readFile(const char* path)
{
    std::string text;
    // Binary mode keeps the bytes as written; a file that cannot be opened gives an empty string,
    // and the loop ends when fread returns 0 at end of file or on error.
    if (std::FILE* file = plat::fopen(path, "rb")) {
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            text.append(buffer, n);
        }
        std::fclose(file);
    }
    return text;
}

TEST(DebugLogTest, FileSinkAppendsOrEmptiesAndSwallowsWritesItCannotMake)
{
    const char* path = "C:\\ravidir_debug.log";
    {
        // {false} opens without appending, so whatever an earlier run left is dropped first.
        Common::OutputStreamToFile fresh(path, {false});
        fresh.Write(std::string("first\n"));
    }
    {
        // {true} keeps the earlier "first\n" and adds after it.
        Common::OutputStreamToFile appended(path, {true});
        appended.Write("second\n", 7);
        EXPECT_EQ(readFile(path), "first\nsecond\n") << "each write is flushed at once";
    }
    {
        // Opening without append empties the file even when nothing is written.
        Common::OutputStreamToFile emptied(path, {false});
    }
    EXPECT_EQ(readFile(path), "");

    const char* unopenable = "C:\\no such folder\\ravidir_debug.log";
    // A sink whose file cannot be opened is still accepted; logging through it must return
    // normally and must not create the file.
    Common::AddDebugLogStream(0x80000, Common::shared_ptr<Common::OutputStream>(
                                           new Common::OutputStreamToFile(unopenable, {true})));
    Common::DebugLogMasked(0x80000, "lost");
    std::FILE* file = plat::fopen(unopenable, "rb");
    EXPECT_EQ(file, nullptr);
    if (file != nullptr) {
        std::fclose(file);
    }
}

}  // namespace
