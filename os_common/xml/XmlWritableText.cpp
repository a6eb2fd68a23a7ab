/*
 * Makes text writable as XML by walking it one UTF-8 sequence at a time. decode checks that a
 * well-formed sequence starts at the position and yields its code point, isXmlCharacter tests that
 * point against XML 1.0's Char set, and writableText copies each accepted sequence whole and emits
 * '?' for anything else.
 */
#include "os_common/xml/XmlWritableText.h"

#include <cstddef>

namespace Xml {

namespace {

constexpr char kReplacement = '?';

// The length of the well-formed UTF-8 sequence at `at` (RFC 3629: no overlong
// form, no surrogate, nothing above U+10FFFF) with its code point, or 0 when
// the bytes there are not one.
std::size_t decode(const std::string& text, std::size_t at, char32_t& codePoint)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        smallest = 0x80;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        smallest = 0x800;
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        smallest = 0x10000;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a sequence cut off by the end of the text,
    // such as a lone 0xE2 as the last byte, yields 0 instead of reading past the end.
    if (text.size() - at < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3Fu);
    }
    // For example, E0 80 80 decodes to 0, below 0x800, and is rejected as overlong; ED A0 80
    // decodes to 0xD800, a surrogate.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// XML 1.0's Char production.
bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

std::string writableText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = decode(text, at, codePoint);
        if (length != 0 && isXmlCharacter(codePoint)) {
            out.append(text, at, length);
        } else {
            out += kReplacement;
        }
        at += length != 0 ? length : 1;
    }
    return out;
}

} // namespace Xml
