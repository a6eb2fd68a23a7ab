#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "os_common/file/FileHandler.h"
#include "os_common/image/Decoder.h"
#include "os_common/image/FwImage.h"
#include "os_common/image/KeyText.h"
#include "os_common/image/KeyTextGenerator.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/logging/ComponentLogger.h"
#include "platform/file.h"
#include "platform/testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kHalf1 = 0x0001020304050607ull;
constexpr uint64_t kHalf2 = 0x08090A0B0C0D0E0Full;
constexpr uint32_t kCycles = 64;

// Keeps every message printed through the logger with its mask.
class RecordingLogger : public ComponentLogger {
public:
    struct Line {
        int32_t mask;
        std::string text;
    };
    std::vector<Line> lines;

    void print(int32_t mask, const char* format, ...) override
    {
        char text[256];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        lines.push_back({mask, text});
    }
};

// The forward XTEA cipher on one block of two little-endian words, the key
// words packed from the halves most significant byte first.
void encipherBlock(uint8_t* block, uint64_t half1, uint64_t half2, uint32_t cycles)
{
    const uint32_t key[4] = {static_cast<uint32_t>(half1 >> 32), static_cast<uint32_t>(half1),
                             static_cast<uint32_t>(half2 >> 32), static_cast<uint32_t>(half2)};
    auto load = [](const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    };
    auto store = [](uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            p[i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    uint32_t y = load(block);
    uint32_t z = load(block + 4);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < cycles; ++i) {
        y += (((z << 4) ^ (z >> 5)) + z) ^ (sum + key[sum & 3]);
        sum += 0x9E3779B9u;
        z += (((y << 4) ^ (y >> 5)) + y) ^ (sum + key[(sum >> 11) & 3]);
    }
    store(block, y);
    store(block + 4, z);
}

// Enciphers the blocks that at least one more byte follows.
void encipher(Bytes& bytes, uint64_t half1 = kHalf1, uint64_t half2 = kHalf2)
{
    for (size_t offset = 0; offset + 8 < bytes.size(); offset += 8) {
        encipherBlock(bytes.data() + offset, half1, half2, kCycles);
    }
}

// An image file's bytes for a plain body: the body's CRC-32 in front of the
// enciphered body, the whole enciphered once more.
Bytes encodeImage(const Bytes& plain, uint64_t half1 = kHalf1, uint64_t half2 = kHalf2)
{
    Bytes body = plain;
    encipher(body, half1, half2);
    const uint32_t crc = static_cast<uint32_t>(::crc32(0, plain.data(), static_cast<uInt>(plain.size())));
    Bytes image = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc >> 16),
                   static_cast<uint8_t>(crc >> 24)};
    image.insert(image.end(), body.begin(), body.end());
    encipher(image, half1, half2);
    return image;
}

Bytes plainBody(size_t length)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    return bytes;
}

TEST(XteaReference, ForwardCipherMatchesPublishedVector)
{
    // Key 00 01 .. 0F, 32 cycles: "ABCDEFGH" as two big-endian words.
    uint8_t block[8] = {0x44, 0x43, 0x42, 0x41, 0x48, 0x47, 0x46, 0x45};
    encipherBlock(block, kHalf1, kHalf2, 32);
    const uint8_t expected[8] = {0xD0, 0xF3, 0x7D, 0x49, 0xB5, 0x2C, 0x61, 0x72};
    EXPECT_EQ(Bytes(block, block + 8), Bytes(expected, expected + 8));
}

TEST(Decoder, DecodesImagesOfEveryBlockCoverage)
{
    // Lengths of the image: no whole block, exactly one, one and a tail,
    // a multiple of 8 (its last block never deciphered), longer ones.
    for (size_t length : {4u, 5u, 8u, 9u, 12u, 15u, 16u, 17u, 24u, 31u, 100u, 4096u}) {
        const Bytes plain = plainBody(length - 4);
        const Bytes image = encodeImage(plain);
        RecordingLogger logger;
        Ostrel::Decoder decoder(kHalf1, kHalf2, kCycles, &logger);
        uint64_t size = image.size();
        const std::unique_ptr<uint8_t[]> result = decoder.apply(image.data(), size);
        ASSERT_NE(result, nullptr) << length;
        EXPECT_EQ(size, length - 4);
        EXPECT_EQ(Bytes(result.get(), result.get() + size), plain) << length;
        EXPECT_TRUE(logger.lines.empty());
    }
}

TEST(Decoder, LeavesTheBytesThatNoBlockCoversAsStored)
{
    RecordingLogger logger;
    Ostrel::Decoder decoder(kHalf1, kHalf2, kCycles, &logger);

    // 8 bytes: nothing is deciphered; the CRC word checks the other four.
    const Bytes tail = {0xDE, 0xAD, 0xBE, 0xEF};
    const uint32_t crc = static_cast<uint32_t>(::crc32(0, tail.data(), 4));
    const Bytes eight = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc >> 16),
                         static_cast<uint8_t>(crc >> 24), 0xDE, 0xAD, 0xBE, 0xEF};
    uint64_t size = eight.size();
    std::unique_ptr<uint8_t[]> result = decoder.apply(eight.data(), size);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Bytes(result.get(), result.get() + 4), tail);

    // 16 bytes: the first pass deciphers the first block only, the second the
    // body's first block only; the last 4 bytes come out as stored.
    const Bytes sixteen = encodeImage(plainBody(12));
    size = sixteen.size();
    result = decoder.decode(sixteen.data(), size);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(Bytes(result.get() + 8, result.get() + 12), Bytes(sixteen.begin() + 12, sixteen.end()));
    EXPECT_TRUE(logger.lines.empty());
}

TEST(Decoder, CrcMismatchLogsOnceAndGivesNothing)
{
    const Bytes plain = plainBody(60);
    Bytes damaged = encodeImage(plain);
    damaged[30] ^= 0x01;
    struct Case {
        const char* name;
        Bytes image;
        uint64_t half2;
    };
    const Case cases[] = {
        {"damaged body", damaged, kHalf2},
        {"other key", encodeImage(plain), kHalf2 ^ 1},
    };
    for (const Case& c : cases) {
        RecordingLogger logger;
        Ostrel::Decoder decoder(kHalf1, c.half2, kCycles, &logger);
        uint64_t size = c.image.size();
        EXPECT_EQ(decoder.apply(c.image.data(), size), nullptr) << c.name;
        EXPECT_EQ(size, 60u) << c.name;
        ASSERT_EQ(logger.lines.size(), 1u) << c.name;
        EXPECT_EQ(logger.lines[0].mask, ComponentLogger::maskHost | ComponentLogger::maskEngineeringLog);
        unsigned computed = 0;
        unsigned expected = 0;
        ASSERT_EQ(std::sscanf(logger.lines[0].text.c_str(), "CRC check failed %u vs %u\n", &computed, &expected), 2)
            << logger.lines[0].text;
        EXPECT_NE(computed, expected);
        // The computed value names the CRC of what the body deciphered to.
        EXPECT_NE(computed, static_cast<unsigned>(::crc32(0, plain.data(), static_cast<uInt>(plain.size()))));
    }

    // The damaged image's expected CRC is still the plain body's one.
    RecordingLogger logger;
    Ostrel::Decoder decoder(kHalf1, kHalf2, kCycles, &logger);
    uint64_t size = damaged.size();
    decoder.apply(damaged.data(), size);
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_NE(logger.lines[0].text.find(" vs " + std::to_string(::crc32(0, plain.data(), 60)) + "\n"),
              std::string::npos);
}

TEST(Decoder, InputsShorterThanTheCrcWordGiveNothing)
{
    RecordingLogger logger;
    const Ostrel::Decoder original(kHalf1, kHalf2, kCycles, &logger);
    Ostrel::Decoder decoder = original;  // as each flash task holds it
    const uint8_t bytes[3] = {1, 2, 3};
    for (uint64_t length : {0u, 1u, 2u, 3u}) {
        uint64_t size = length;
        EXPECT_EQ(decoder.apply(bytes, size), nullptr) << length;
        EXPECT_EQ(size, length);
    }
    uint64_t size = 16;
    EXPECT_EQ(decoder.apply(nullptr, size), nullptr);
    EXPECT_EQ(size, 16u);
    EXPECT_TRUE(logger.lines.empty());
}

TEST(Decoder, AppliedToAnImageFile)
{
    plat::test::resetMachine();
    const Bytes plain = plainBody(1000);
    const Bytes stored = encodeImage(plain);
    FILE* file = _wfopen(u"C:\\image.fw", u"wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(stored.data(), 1, stored.size(), file);
    std::fclose(file);

    RecordingLogger logger;
    Ostrel::Decoder decoder(kHalf1, kHalf2, kCycles, &logger);
    Ostrel::FwImage<FileManager::FileHandler> image("C:\\image.fw");
    ASSERT_NE(image.apply(decoder), nullptr);
    EXPECT_EQ(Bytes(image.data(), image.data() + image.size()), plain);

    // Applied again, the plain image fails its check and stays as it is.
    EXPECT_EQ(image.apply(decoder), nullptr);
    EXPECT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(Bytes(image.data(), image.data() + image.size()), plain);
}

TEST(KeyText, SeedOfTheComponentBuild)
{
    EXPECT_EQ(Ostrel::componentBuildNumber, 1042u);
    EXPECT_EQ(Ostrel::makeKeyText(Ostrel::componentBuildNumber), "4NV9-4SwM-6cG2-isr1");
}

TEST(KeyText, FormAndGeneratorStateKept)
{
    for (uint32_t seed : {0u, 1u, 1042u, 0xFFFFFFFFu}) {
        Ostrel::KeyTextGenerator::setState(0x12345678u);
        const std::string text = Ostrel::makeKeyText(seed);
        EXPECT_EQ(Ostrel::KeyTextGenerator::state(), 0x12345678u) << seed;
        ASSERT_EQ(text.size(), 19u) << seed;
        for (size_t i = 0; i < text.size(); ++i) {
            if (i % 5 == 4) {
                EXPECT_EQ(text[i], '-') << text;
            } else {
                EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(text[i]))) << text;
            }
        }
        // The same seed gives the same text.
        EXPECT_EQ(Ostrel::makeKeyText(seed), text);
        uint64_t half1 = 0;
        uint64_t half2 = 0;
        EXPECT_TRUE(Ostrel::decomposeKeyText(text, half1, half2)) << text;
    }
    EXPECT_NE(Ostrel::makeKeyText(1042), Ostrel::makeKeyText(1043));
}

TEST(KeyText, Decompose)
{
    uint64_t half1 = 0;
    uint64_t half2 = 0;
    ASSERT_TRUE(Ostrel::decomposeKeyText("ABCD-EFGH-IJKL-MNOP", half1, half2));
    EXPECT_EQ(half1, 0x4142434445464748ull);
    EXPECT_EQ(half2, 0x494A4B4C4D4E4F50ull);

    for (const char* text : {"ABCDEFGH-IJKL-MNOP", "ABCD-EFGH-IJKL-MNO", "ABCD-EFGH-IJKLMNOP", "", "ABCD"}) {
        half1 = 7;
        half2 = 9;
        EXPECT_FALSE(Ostrel::decomposeKeyText(text, half1, half2)) << text;
        EXPECT_EQ(half1, 7u);
        EXPECT_EQ(half2, 9u);
    }
}

} // namespace
