/*
 * Checks that an FwImage over a file handler loads the whole file when data() or size() is first
 * called and keeps those bytes once loaded. While the file is missing, empty or shorter than the
 * size it reports, the image gives null and 0 and tries again on the next call. The ImageFile
 * tests write real files on a reset test machine. ScriptedOperator checks that apply() swaps in an
 * operator's result only when the operator succeeds. ScriptedFile takes every answer from the
 * global fileScript, which a test must point at a live FileScript before it builds an image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "os_common/file/FileHandler.h"
#include "os_common/image/FwImage.h"
#include "platform/file.h"
#include "platform/testing.h"

namespace {

using Bytes = std::vector<uint8_t>;
using FileImage = Ostrel::FwImage<FileManager::FileHandler>;

// ASSERT_NE in this void helper ends only the helper when the open fails, and the test goes on. An
// empty vector still creates the file, or cuts an existing one to zero bytes.
void writeFile(const std::u16string& path, const Bytes& bytes)
{
    FILE* file = _wfopen(path.c_str(), u"wb");
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    }
    std::fclose(file);
}

// Byte i is seed + 7 * i, kept to its low 8 bits. So pattern(3, 3) gives 3, 10, 17, and byte 37 of
// it wraps from 262 to 6.
Bytes pattern(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

// A null data() becomes an empty vector, so an image with nothing loaded compares equal to
// Bytes().
Bytes bytesOf(ImageInterface& image)
{
    const uint8_t* data = image.data();
    return data == nullptr ? Bytes() : Bytes(data, data + image.size());
}

class ImageFile : public testing::Test {
protected:
    void SetUp() override
    {
        plat::test::resetMachine();
        _wmkdir(u"C:\\fw");
    }
};

TEST_F(ImageFile, ReadsTheWholeFileOnce)
{
    const Bytes stored = pattern(70000, 3);
    writeFile(u"C:\\fw\\image.fw", stored);
    FileImage image("C:\\fw\\image.fw");
    EXPECT_EQ(image.size(), stored.size());
    EXPECT_EQ(bytesOf(image), stored);

    // Loaded: a changed file is not read again.
    writeFile(u"C:\\fw\\image.fw", pattern(10, 9));
    EXPECT_EQ(bytesOf(image), stored);
}

TEST_F(ImageFile, NoImageUntilTheFileCanBeReadEveryCallTriesAgain)
{
    FileImage missing("C:\\fw\\missing.fw");
    EXPECT_EQ(missing.data(), nullptr);
    EXPECT_EQ(missing.size(), 0u);

    writeFile(u"C:\\fw\\empty.fw", {});
    FileImage empty("C:\\fw\\empty.fw");
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.size(), 0u);

    const Bytes later = pattern(12, 1);
    // The same objects pick up the new files on their next call, so a failed load is not
    // remembered.
    writeFile(u"C:\\fw\\missing.fw", later);
    writeFile(u"C:\\fw\\empty.fw", later);
    EXPECT_EQ(missing.size(), 12u);
    EXPECT_EQ(bytesOf(missing), later);
    EXPECT_EQ(bytesOf(empty), later);
}

// An operator that answers as told and counts its calls.
class ScriptedOperator : public ImageOperator {
public:
    enum Answer { result, none, emptyResult, standardException, otherException };
    Answer answer = result;
    Bytes resultBytes = {0xA1, 0xA2, 0xA3};
    Bytes seen;
    int calls = 0;

    // Records the input and overwrites length with the result's size before the answer is chosen.
    // On the failing answers the image therefore sees a length that changed anyway. On none or a
    // throw, out frees the copy when it goes out of scope.
    std::unique_ptr<uint8_t[]> apply(const uint8_t* bytes, uint64_t& length) override
    {
        ++calls;
        seen.assign(bytes, bytes + length);
        std::unique_ptr<uint8_t[]> out(new uint8_t[resultBytes.size()]);
        std::memcpy(out.get(), resultBytes.data(), resultBytes.size());
        length = resultBytes.size();
        switch (answer) {
        case result:
            return out;
        case none:
            return nullptr;
        case emptyResult:
            length = 0;
            return out;
        case standardException:
            throw std::runtime_error("operator failed");
        case otherException:
            throw 42;
        }
        return nullptr;
    }
};

TEST_F(ImageFile, ApplyKeepsTheOperatorsResult)
{
    const Bytes stored = pattern(20, 5);
    writeFile(u"C:\\fw\\image.fw", stored);
    FileImage image("C:\\fw\\image.fw");
    ScriptedOperator op;
    const uint8_t* applied = image.apply(op);
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(op.seen, stored);
    EXPECT_EQ(applied, image.data());
    EXPECT_EQ(bytesOf(image), op.resultBytes);

    FileImage missing("C:\\fw\\missing.fw");
    ScriptedOperator unused;
    EXPECT_EQ(missing.apply(unused), nullptr);
    EXPECT_EQ(unused.calls, 0);
}

TEST_F(ImageFile, ApplyThatFailsKeepsTheImage)
{
    const Bytes stored = pattern(20, 5);
    writeFile(u"C:\\fw\\image.fw", stored);
    for (ScriptedOperator::Answer answer :
         {ScriptedOperator::none, ScriptedOperator::emptyResult, ScriptedOperator::standardException}) {
        FileImage image("C:\\fw\\image.fw");
        ScriptedOperator op;
        op.answer = answer;
        // Streaming answer prints the enum as its number, which tells the three failing cases
        // apart in a failure message.
        EXPECT_EQ(image.apply(op), nullptr) << answer;
        EXPECT_EQ(op.calls, 1);
        EXPECT_EQ(bytesOf(image), stored) << answer;
    }

    // The std::runtime_error above comes back as a null result, but an exception of any other type
    // leaves apply() and reaches the test. The stored bytes stay in the image either way.
    FileImage image("C:\\fw\\image.fw");
    ScriptedOperator op;
    op.answer = ScriptedOperator::otherException;
    EXPECT_THROW(image.apply(op), int);
    EXPECT_EQ(bytesOf(image), stored);
}

// A file handler whose answers the test sets, for the failures a real file
// does not give on demand.
struct FileScript {
    bool opens = true;
    int32_t size = 16;
    // The most bytes any one read() fills and reports, so 15 against a size of 16 makes a short
    // read.
    int readCount = 16;
    bool readThrowsOther = false;
    int opened = 0;
    int closed = 0;
};
// Each test points this at a script that outlives its image before building a
// FwImage<ScriptedFile>. ScriptedFile reads and counts through it.
FileScript* fileScript = nullptr;

class ScriptedFile {
public:
    ScriptedFile(const char*, int32_t) {}
    bool open(const char*, int32_t)
    {
        ++fileScript->opened;
        return fileScript->opens;
    }
    int32_t size() { return fileScript->size; }
    int32_t seek(int32_t, int32_t) { return 0; }
    int read(char* buffer, int count)
    {
        if (fileScript->readThrowsOther) {
            throw 7;
        }
        std::memset(buffer, 0x5A, static_cast<size_t>(std::min(count, fileScript->readCount)));
        return std::min(count, fileScript->readCount);
    }
    bool close()
    {
        ++fileScript->closed;
        return true;
    }
};

TEST(ImageLoad, FailuresGiveNoImageAndCloseTheFile)
{
    struct Case {
        const char* name;
        FileScript script;
        uint64_t size;
    };
    const Case cases[] = {
        {"read whole", {}, 16},
        {"does not open", {.opens = false}, 0},
        {"size unknown", {.size = -1}, 0},
        {"short read", {.readCount = 15}, 0},
    };
    for (const Case& c : cases) {
        FileScript script = c.script;
        fileScript = &script;
        Ostrel::FwImage<ScriptedFile> image("X:\\image.fw");
        EXPECT_EQ(image.size(), c.size) << c.name;
        EXPECT_EQ(image.data() != nullptr, c.size != 0) << c.name;
        // The counts must match in every case, including the failed open, so close() follows each
        // open() call.
        EXPECT_EQ(script.closed, script.opened) << c.name;
    }

    FileScript script{.readThrowsOther = true};
    fileScript = &script;
    // The int thrown by read() passes out of data(), yet the file is still closed once. Once the
    // flag is cleared, size() loads all 16 bytes, so the thrown load was not kept.
    Ostrel::FwImage<ScriptedFile> image("X:\\image.fw");
    EXPECT_THROW(image.data(), int);
    EXPECT_EQ(script.closed, 1);
    script.readThrowsOther = false;
    EXPECT_EQ(image.size(), 16u);
    // Cleared so that nothing after this test reaches the local script through the pointer.
    fileScript = nullptr;
}

} // namespace
