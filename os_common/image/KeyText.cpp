/*
 * Makes and splits image key texts. makeKeyText seeds the shared generator, keeps only the drawn
 * characters that are ASCII letters or digits until it has 16, and then puts the generator's
 * earlier state back. decomposeKeyText packs the 16 characters back into two 64-bit halves.
 */
#include "os_common/image/KeyText.h"

#include <cstdio>

#include "os_common/image/KeyTextGenerator.h"

namespace Ostrel {

namespace {

bool isKeyCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Packs 8 characters, the first as the most significant byte. For example, "ABCDEFGH" gives
// 0x4142434445464748.
uint64_t bigEndian64(const char* characters)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = value << 8 | static_cast<uint8_t>(characters[i]);
    }
    return value;
}

} // namespace

std::string makeKeyText(uint32_t seed)
{
    const uint32_t saved = KeyTextGenerator::state();
    KeyTextGenerator::setState(seed);
    std::string text;
    int kept = 0;
    // Drawn characters that are not letters or digits are skipped without counting, so the loop
    // runs until 16 are kept.
    while (kept < 16) {
        const char c = KeyTextGenerator::character(KeyTextGenerator::next());
        if (!isKeyCharacter(c)) {
            continue;
        }
        text += c;
        ++kept;
        // Dashes follow the 4th, 8th and 12th characters, giving 19 characters, for example
        // "abcd-efgh-ijkl-mnop".
        if (kept % 4 == 0 && kept < 16) {
            text += '-';
        }
    }
    KeyTextGenerator::setState(saved);
    return text;
}

bool decomposeKeyText(const std::string& text, uint64_t& half1, uint64_t& half2)
{
    char c[16];
    const int read = std::sscanf(text.c_str(), "%c%c%c%c-%c%c%c%c-%c%c%c%c-%c%c%c%c\n", &c[0], &c[1], &c[2], &c[3],
                                 &c[4], &c[5], &c[6], &c[7], &c[8], &c[9], &c[10], &c[11], &c[12], &c[13], &c[14],
                                 &c[15]);
    // Text that ends early or has no dash where one is needed converts fewer than 16 characters,
    // and false is returned before either half is written.
    if (read != 16) {
        return false;
    }
    half1 = bigEndian64(c);
    half2 = bigEndian64(c + 8);
    return true;
}

} // namespace Ostrel
