/*
 * Tests FileManager's file handler, path helpers and directory listing on a freshly reset
 * simulated machine that holds a C:\work folder. A FileHandler keeps a path and mode flags and
 * opens a stdio stream from them. Once the stream is unusable, reads, writes, seeks and sizes
 * report -1, including when the file is deleted while open. The helper makeFile writes content
 * through a handler so later tests can read it back in other modes. Directory hands out entries
 * one at a time through next, which clears its output when the listing ends, and rewind starts the
 * listing again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os_common/file/Directory.h"
#include "os_common/file/FileHandler.h"
#include "os_common/file/PathFunctions.h"
#include "platform/file.h"
#include "platform/testing.h"

namespace {

using FileManager::FileHandler;
using FileManager::FileInterface;

class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::test::resetMachine();
        // Every path below lives under C:\work, so creating it after the reset is a precondition
        // for all tests in this fixture.
        ASSERT_TRUE(CreateDirectoryA("C:\\work", nullptr));
    }

    // Writes a file through its own handler.
    static void makeFile(const char* path, const std::string& content)
    {
        FileHandler file(path, FileInterface::modeWrite);
        // open with a null path and mode -1 uses the path and mode given to the constructor.
        ASSERT_TRUE(file.open(nullptr, -1));
        // Writing with an explicit length returns the byte count, compared against the full size.
        ASSERT_EQ(file.write(content.data(), static_cast<int>(content.size())), static_cast<int>(content.size()));
        ASSERT_TRUE(file.close());
    }
};

TEST_F(FileTest, ModeTextFollowsTheFlags)
{
    // From these cases, 1 is read, 2 write, 4 append and 8 binary. Append beats write, read plus
    // append gives "a+", and read plus write gives "w+". Binary alone, 0x20 alone or 0 give no
    // text, and 0x20 next to write is ignored.
    const std::pair<int32_t, const char*> cases[] = {
        {1 | 4, "a+"}, {4, "a"}, {2 | 4, "a"}, {1 | 2, "w+"}, {1, "r"}, {2, "w"},
        {1 | 8, "rb"}, {2 | 8, "wb"}, {0x22, "w"}, {0, ""}, {8, ""}, {0x20, ""},
    };
    for (const auto& [flags, text] : cases) {
        EXPECT_EQ(FileInterface::modeText(flags), text) << flags;
    }
}

TEST_F(FileTest, OpenWithoutUsableFlagsOpensNothing)
{
    FileHandler file("C:\\work\\none.txt", 0);
    EXPECT_FALSE(file.open(nullptr, -1));
    // Flags 0, from the constructor or given directly, map to no mode text, so nothing is created.
    // close returns false because nothing was opened.
    EXPECT_FALSE(file.open(nullptr, 0));
    EXPECT_FALSE(file.exists());
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.close());
}

TEST_F(FileTest, WritingCreatesTheFileAndReadingGetsItBack)
{
    FileHandler file;
    EXPECT_EQ(file.getPath(), "");
    // On a default handler, open takes both path and mode, and forward slashes are accepted.
    ASSERT_TRUE(file.open("C:/work/data.txt", FileInterface::modeWrite));
    EXPECT_TRUE(file.exists());
    EXPECT_TRUE(file.canWrite());
    EXPECT_FALSE(file.canRead());
    EXPECT_EQ(file.write("hello "), 6);
    // printf returns the characters written: "world 42" is 8.
    EXPECT_EQ(file.printf("%s %d", "world", 42), 8);
    // A null text is refused with -1, with or without a length, and nothing is written.
    EXPECT_EQ(file.write(nullptr), -1);
    EXPECT_EQ(file.write(nullptr, 3), -1);
    EXPECT_TRUE(file.close());
    // A second close reports false because the stream is already closed.
    EXPECT_FALSE(file.close());

    // reopen reuses the stored path with a new mode; the file holds 14 bytes, "hello " plus "world
    // 42".
    ASSERT_TRUE(file.reopen(FileInterface::modeRead));
    EXPECT_TRUE(file.canRead());
    EXPECT_FALSE(file.canWrite());
    EXPECT_EQ(file.size(), 14);
    // Origin 1 counts from the beginning, as SeekOrigins shows, so this moves to offset 6. The
    // size query below leaves the position there.
    EXPECT_EQ(file.seek(6, 1), 0);
    EXPECT_EQ(file.size(), 14); // the position stays
    EXPECT_EQ(file.tell(), 6);
    EXPECT_EQ(file.readAll(), "world 42");
    // At end of file readAll returns an empty string rather than failing.
    EXPECT_EQ(file.readAll(), "");
    EXPECT_EQ(file.seek(0, 1), 0);
    char buffer[5] = {};
    EXPECT_EQ(file.read(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    // The interface's own read copies from readAll.
    EXPECT_EQ(file.FileInterface::read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), " wo");
}

TEST_F(FileTest, SeekOrigins)
{
    makeFile("C:\\work\\seek.bin", "0123456789");
    FileHandler file("C:\\work\\seek.bin", FileInterface::modeRead | FileInterface::modeBinary);
    ASSERT_TRUE(file.open(nullptr, -1));
    struct Case {
        int32_t offset;
        int32_t origin;
        int32_t result;
        int32_t position;
    };
    // Origin 1 counts from the start, 0 from the current position, 2 from the end. seek returns 0
    // on success and -1 on failure, and a failed seek leaves the position unchanged: -1 from
    // position 0 would go before the start and is refused.
    const Case cases[] = {
        {4, 1, 0, 4},  // from the beginning
        {2, 0, 0, 6},  // from the current position
        {0, 2, 0, 10}, // from the end
        {0, 1, 0, 0},  // origin 1 with offset 0 rewinds
        {3, 3, -1, 0}, // unknown origin: no seek
        {-1, 0, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file.seek(c.offset, c.origin), c.result) << c.offset << "/" << c.origin;
        EXPECT_EQ(file.tell(), c.position) << c.offset << "/" << c.origin;
    }
}

TEST_F(FileTest, AppendWritesAtTheEnd)
{
    makeFile("C:\\work\\log.txt", "first\n");
    FileHandler file("C:\\work\\log.txt", FileInterface::modeAppend);
    ASSERT_TRUE(file.open(nullptr, -1));
    // Append mode puts the position at the end, 6 bytes for "first\n".
    EXPECT_EQ(file.tell(), 6);
    EXPECT_EQ(file.write("second\n"), 7);
    ASSERT_TRUE(file.reopen(FileInterface::modeRead));
    EXPECT_EQ(file.readAll(), "first\nsecond\n");
}

TEST_F(FileTest, OpenOnAnOpenFileKeepsTheStream)
{
    makeFile("C:\\work\\a.txt", "a");
    makeFile("C:\\work\\b.txt", "b");
    FileHandler file("C:\\work\\a.txt", FileInterface::modeRead);
    ASSERT_TRUE(file.open(nullptr, -1));
    FILE* stream = file.stream();
    // open on a handler that already has a stream returns false and changes neither the stream nor
    // the stored path.
    EXPECT_FALSE(file.open("C:\\work\\b.txt", FileInterface::modeRead));
    EXPECT_EQ(file.stream(), stream);
    EXPECT_EQ(file.getPath(), "C:\\work\\a.txt");
    EXPECT_EQ(file.readAll(), "a");
}

TEST_F(FileTest, FileDeletedWhileOpenReadsAsClosed)
{
    FileHandler file("C:\\work\\gone.txt", FileInterface::modeWrite);
    ASSERT_TRUE(file.open(nullptr, -1));
    ASSERT_TRUE(DeleteFileA("C:\\work\\gone.txt"));
    // The stream pointer is still held, yet exists and isOpen answer false, and every operation
    // below then reports failure.
    EXPECT_NE(file.stream(), nullptr);
    EXPECT_FALSE(file.exists());
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.write("x"), -1);
    EXPECT_EQ(file.tell(), -1);
    EXPECT_EQ(file.seek(0, 1), -1);
    EXPECT_EQ(file.size(), -1);
    EXPECT_EQ(file.readAll(), "");
    char buffer[4];
    EXPECT_EQ(file.read(buffer, 4), -1);
    // close returns false here but still drops the stream, as the null stream afterwards shows.
    EXPECT_FALSE(file.close());
    EXPECT_EQ(file.stream(), nullptr);
    // The path can be opened again, which creates the file anew.
    EXPECT_TRUE(file.open(nullptr, -1));
    EXPECT_TRUE(file.exists());
}

TEST_F(FileTest, ReadIntoNullBufferThrows)
{
    makeFile("C:\\work\\r.txt", "r");
    FileHandler file("C:\\work\\r.txt", FileInterface::modeRead);
    ASSERT_TRUE(file.open(nullptr, -1));
    try {
        file.read(nullptr, 1);
        FAIL() << "no exception";
    } catch (const IOBase::InvalidNullBufferException& e) {
        // The handler's own read adds a "When reading from" detail with the path and gives a
        // different source file than the interface's read, which adds no detail.
        EXPECT_STREQ(e.what(), "Cannot read/write from/to a NULL buffer\n\tWhen reading from C:\\work\\r.txt");
        EXPECT_EQ(e.file(), "..\\os_common\\file\\fileHandler");
    }
    try {
        file.FileInterface::read(nullptr, 1);
        FAIL() << "no exception";
    } catch (const IOBase::InvalidNullBufferException& e) {
        EXPECT_STREQ(e.what(), "Cannot read/write from/to a NULL buffer");
        EXPECT_EQ(e.file(), "os_common\\generic\\ioInterface");
    }
}

TEST_F(FileTest, PathFunctions)
{
    // Each forward slash becomes a backslash, and existing backslashes stay.
    EXPECT_EQ(FileManager::toNativePath("C:/a/b\\c"), "C:\\a\\b\\c");

    struct BaseCase {
        const char* path;
        const char* suffix;
        const char* base;
    };
    // baseName cuts at the last separator of either kind, so a trailing separator gives an empty
    // name. An empty or non-matching suffix leaves the name whole, while "image.bin.bin" with
    // ".bin" gives "image".
    const BaseCase bases[] = {
        {"C:\\fw\\image.bin", ".bin", "image"},
        {"C:\\fw\\image.bin", "", "image.bin"},
        {"C:/fw/image.bin", ".bin", "image"},
        {"C:\\fw\\", "", ""},
        {"", ".bin", ""},
        {"image.bin.bin", ".bin", "image"},
        {"image.bin", ".xml", "image.bin"},
    };
    for (const BaseCase& c : bases) {
        EXPECT_EQ(FileManager::baseName(c.path, c.suffix), c.base) << c.path << " " << c.suffix;
    }

    // joinPath takes a count and then that many parts and joins them with backslashes. A null part
    // counts as empty, so two backslashes end up side by side. A count of 0 or less gives a single
    // backslash.
    EXPECT_EQ(FileManager::joinPath(3, "C:", static_cast<const char*>(nullptr), "log.txt"), "C:\\\\log.txt");
    EXPECT_EQ(FileManager::joinPath(2, "C:\\dir", "file"), "C:\\dir\\file");
    EXPECT_EQ(FileManager::joinPath(1, "only"), "only");
    EXPECT_EQ(FileManager::joinPath(0), "\\");
    EXPECT_EQ(FileManager::joinPath(-2), "\\");

    makeFile("C:\\work\\here.txt", "");
    // fileExists ignores case and accepts forward slashes, and an empty path is never a file.
    EXPECT_TRUE(FileManager::fileExists("C:/work/HERE.TXT"));
    EXPECT_FALSE(FileManager::fileExists("C:\\work\\missing.txt"));
    EXPECT_FALSE(FileManager::fileExists(""));
}

std::vector<std::string> listAll(FileManager::Directory& directory)
{
    std::vector<std::string> names;
    // The non-empty start value lets the check below prove that next clears the name when the
    // listing ends.
    std::string name = "sentinel";
    while (directory.next(name)) {
        names.push_back(name);
    }
    EXPECT_EQ(name, "");
    return names;
}

TEST_F(FileTest, DirectoryListsEveryEntryInSystemOrder)
{
    makeFile("C:\\work\\b.txt", "");
    makeFile("C:\\work\\A.txt", "");
    ASSERT_TRUE(CreateDirectoryA("C:\\work\\c", nullptr));

    FileManager::Directory directory("C:/work");
    EXPECT_EQ(directory.getPath(), "C:/work");
    // The listing includes "." and "..", and "A.txt" comes before "b.txt" although it was created
    // after it.
    const std::vector<std::string> expected = {".", "..", "A.txt", "b.txt", "c"};
    EXPECT_EQ(listAll(directory), expected);
    // An exhausted listing stays empty until rewind, and after close it lists nothing.
    EXPECT_EQ(listAll(directory), std::vector<std::string>());
    directory.rewind();
    EXPECT_EQ(listAll(directory), expected);
    directory.close();
    EXPECT_EQ(listAll(directory), std::vector<std::string>());
}

TEST_F(FileTest, MissingDirectoryListsNothing)
{
    FileManager::Directory directory("C:\\work\\missing");
    std::string name = "sentinel";
    // A missing directory behaves like an exhausted one: next returns false and clears the name.
    EXPECT_FALSE(directory.next(name));
    EXPECT_EQ(name, "");
}

} // namespace
