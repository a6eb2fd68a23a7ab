/*
 * Checks Crc32 against zlib's crc32 on the standard check string, random buffers, the sample
 * firmware images, and unaligned starts of odd length. Data fed through the constructor and any
 * sequence of update calls, including empty pieces, must give the value of one pass, and reset
 * must start over. Threads using Crc32 for the first time at once must agree. The last test checks
 * that UniqueInterface::compare_ptr orders objects by their getId text and throws on a null
 * pointer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

#include "os_common/generic/Crc32.h"
#include "os_common/generic/UniqueInterface.h"
#include "support/sample_machine.h"

namespace {

uint32_t zlibCrc(const std::vector<unsigned char>& data)
{
    // An initial value of 0 starts a fresh CRC, so this is the CRC of data alone.
    return static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

TEST(Crc32Test, CheckValueAndEmptyBuffer)
{
    const std::string check = "123456789";
    EXPECT_EQ(Crc32(check.data(), check.size()).value(), 0xCBF43926u);
    EXPECT_EQ(Crc32(check.data(), 0).value(), 0u);
    // A zero length with a null pointer must give 0 without reading any byte.
    EXPECT_EQ(Crc32(nullptr, 0).value(), 0u);
}

TEST(Crc32Test, AgreesWithZlibOnRandomBuffersAndInPieces)
{
    // A fixed seed gives the same buffers on every run.
    std::mt19937 random(12345);
    for (std::size_t size : {1u, 2u, 15u, 256u, 1000u, 65537u}) {
        std::vector<unsigned char> data(size);
        for (auto& byte : data) {
            byte = static_cast<unsigned char>(random());
        }
        SCOPED_TRACE(size);
        EXPECT_EQ(Crc32(data.data(), data.size()).value(), zlibCrc(data));

        // The cut at size / 3 leaves the first piece empty for size 1 and splits 65537 into 21845
        // and 43692 bytes.
        Crc32 pieces(data.data(), size / 3);
        pieces.update(data.data() + size / 3, size - size / 3);
        EXPECT_EQ(pieces.value(), zlibCrc(data));
    }
}

// The value of the data fed in pieces cut at each of `cuts` (offsets in
// ascending order).
uint32_t crcInPieces(const std::vector<unsigned char>& data, const std::vector<std::size_t>& cuts)
{
    // Starts from an empty piece; equal neighbouring cuts give an empty piece, and the last piece
    // runs from the final cut to the end.
    Crc32 crc(data.data(), 0);
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        crc.update(data.data() + from, cut - from);
        from = cut;
    }
    crc.update(data.data() + from, data.size() - from);
    return crc.value();
}

TEST(Crc32Test, AgreesWithZlibOnTheSampleImagesWholeAndSplit)
{
    std::size_t images = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::SourceDir() / "examples")) {
        if (entry.path().extension() != ".fw") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<unsigned char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(image.empty()) << entry.path();
        SCOPED_TRACE(entry.path().string());
        ++images;
        const uint32_t expected = zlibCrc(image);
        EXPECT_EQ(Crc32(image.data(), image.size()).value(), expected);
        const std::size_t n = image.size();
        EXPECT_EQ(crcInPieces(image, {1, 3, n / 2 + 1, n - 5}), expected);
        // n / 7 appears twice, so one piece has length zero.
        EXPECT_EQ(crcInPieces(image, {n / 7, n / 7, 2 * n / 7 + 3}), expected);
    }
    // Requires at least five .fw files, so the loop cannot pass by finding none.
    EXPECT_GE(images, 5u);
}

TEST(Crc32Test, AgreesWithZlibOnOddLengthsAndUnalignedStarts)
{
    std::mt19937 random(777);
    std::vector<unsigned char> block(200);
    for (auto& byte : block) byte = static_cast<unsigned char>(random());
    for (std::size_t start : {0u, 1u, 3u, 7u}) {
        for (std::size_t length = 1; length <= 131; length += 2) {
            // The copy starts at an aligned vector start, while block.data() + start gives the
            // same bytes from an unaligned address.
            const std::vector<unsigned char> data(block.begin() + static_cast<std::ptrdiff_t>(start),
                                                  block.begin() + static_cast<std::ptrdiff_t>(start + length));
            SCOPED_TRACE(testing::Message() << "start " << start << " length " << length);
            EXPECT_EQ(Crc32(block.data() + start, length).value(), zlibCrc(data));
            // Length 1 gives cuts 0 and 0, so two pieces are empty; length 3 gives cuts 1 and 2.
            EXPECT_EQ(crcInPieces(data, {length / 2, length / 2 + (length > 2 ? 1 : 0)}), zlibCrc(data));
        }
    }
}

TEST(Crc32Test, ResetStartsOverAndTableIsTheStandardOne)
{
    const std::string first = "firmware";
    const std::string second = "123456789";
    Crc32 crc(first.data(), first.size());
    // Discards the value of "firmware", so only the second string counts.
    crc.reset();
    crc.update(second.data(), second.size());
    EXPECT_EQ(crc.value(), 0xCBF43926u);

    const uint32_t* table = Crc32::table();
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
}

// Four threads compute at the same time and all must get the check value, whichever of them
// touches the table first.
TEST(Crc32Test, ConcurrentFirstUsesAgree)
{
    const std::string check = "123456789";
    std::vector<uint32_t> results(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] { results[i] = Crc32(check.data(), check.size()).value(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (uint32_t r : results) {
        EXPECT_EQ(r, 0xCBF43926u);
    }
}

// A minimal UniqueInterface whose getId returns the text it was built with.
class Named : public UniqueInterface {
public:
    explicit Named(std::string id) : id_(std::move(id)) {}
    std::string getId() const override { return id_; }

private:
    std::string id_;
};

TEST(UniqueIdentity, OrdersByIdTextBytewiseAndRejectsNull)
{
    // "\xC3" is a byte above every ASCII character, so less(&b, &high) being true shows bytes
    // compare as unsigned.
    Named a("ab"), prefix("a"), b("b"), high("\xC3"), same("ab");
    UniqueInterface::compare_ptr less;
    EXPECT_TRUE(less(&prefix, &a));
    EXPECT_FALSE(less(&a, &prefix));
    EXPECT_TRUE(less(&a, &b));
    EXPECT_TRUE(less(&b, &high));
    // Equal ids are neither less than the other.
    EXPECT_FALSE(less(&a, &same));
    EXPECT_FALSE(less(&same, &a));

    try {
        less(&a, nullptr);
        FAIL() << "null pointer accepted";
    } catch (const UniqueInterface::compare_ptr::InvalidNullIDPointer& e) {
        EXPECT_STREQ(e.what(), "NULL pointers are not allowed");
        // rfind with position 0 is a starts-with test on the text toString returns.
        EXPECT_EQ(e.toString().rfind("..\\os_common\\generic\\uniqueInterface:", 0), 0u);
    }
    EXPECT_THROW(less(nullptr, &a), UniqueInterface::compare_ptr::InvalidNullIDPointer);
}

} // namespace
