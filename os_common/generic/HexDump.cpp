/*
 * Formats numbers and byte buffers as upper- or lower-case hexadecimal text. hexDump builds a
 * header of fixed column labels, then one row per 16 bytes. Each row shows the bytes from the
 * highest offset down, then the row's starting offset padded to a shared width, then the bytes as
 * characters. appendHex is the one digit writer that every formatter here goes through.
 */
#include "os_common/generic/HexDump.h"

#include <cctype>

namespace {

constexpr uint32_t kBytesPerLine = 16;
constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

void appendHex(std::string& out, uint64_t value, int width, const char* digits)
{
    std::string text;
    // A do-while loop emits at least one digit, so 0 gives "0". A width of 0 adds no padding.
    do {
        text.insert(text.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (static_cast<int>(text.size()) < width) {
        out.append(static_cast<std::size_t>(width) - text.size(), '0');
    }
    out += text;
}

} // namespace

std::string toHexString(uint64_t value, bool upperCase)
{
    std::string text;
    appendHex(text, value, 0, upperCase ? kUpperDigits : kLowerDigits);
    return text;
}

int hexDigits(uint32_t value)
{
    int digits = 1;
    // Counts digits while higher nibbles remain, capped at 8 for 32 bits. For example, 0x1F0 gives
    // 3.
    while (digits < 8 && (value >> (4 * digits)) != 0) {
        ++digits;
    }
    return digits;
}

std::string hexDump(const void* buffer, uint32_t count)
{
    if (buffer == nullptr || count == 0) {
        return std::string();
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // The offset of the last row sets the offset column's width. For example, a count of 40 has a
    // last row at 0x20, giving a width of 2.
    const int width = hexDigits((count - 1) & ~uint32_t{0xF});

    std::string out;
    out += "0F 0E 0D 0C OB 0A 09 08 07 06 05 04 03 02 01 00 | ";
    out.append(static_cast<std::size_t>(width), ' ');
    out += " | 0123456789ABCDEF\n";
    out += "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- | ";
    out.append(static_cast<std::size_t>(width), '-');
    out += " | ----------------\n";

    for (uint32_t offset = 0; offset < count; offset += kBytesPerLine) {
        const uint32_t present = (count - offset < kBytesPerLine) ? count - offset : kBytesPerLine;
        const uint32_t missing = kBytesPerLine - present;
        // A short final row is padded on the left, so its bytes line up under the same header
        // columns as a full row.
        out.append(3 * static_cast<std::size_t>(missing), ' ');
        for (uint32_t i = present; i-- > 0;) {
            appendHex(out, bytes[offset + i], 2, kUpperDigits);
            out += ' ';
        }
        out += "| ";
        appendHex(out, offset, width, kUpperDigits);
        out += " | ";
        for (uint32_t i = 0; i < present; ++i) {
            const unsigned char c = bytes[offset + i];
            out += std::isprint(c) ? static_cast<char>(c) : '.';
        }
        // Pads the character column of a short row to 16 places.
        out.append(missing, ' ');
        out += '\n';
    }
    return out;
}
