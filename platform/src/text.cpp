/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, and upper-cases UTF-16 units for
 * case-insensitive name comparison. Decoding never fails: malformed input becomes U+FFFD, and
 * characters Windows-1252 lacks become a default byte. Upper-casing works one UTF-16 unit at a
 * time over Latin-1, Latin Extended-A, basic Greek and Cyrillic, leaving every other unit alone.
 * The copyOut overloads implement the usual two-way size answer for caller buffers.
 */
#include "text.h"

#include <cstring>

namespace plat::detail {
namespace {

// Windows-1252 bytes 0x80..0x9F; 0 where the code page has no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Each lead byte sets the sequence length and keeps its payload bits. A byte that is
        // neither ASCII nor a lead, such as a stray continuation byte, becomes U+FFFD at once.
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text or by a non-continuation byte is invalid. For
        // example, "\xC3\xA9" gives 0x03 << 6 | 0x29 = 0xE9.
        bool valid = i + len <= text.size();
        for (size_t k = 1; valid && k < len; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                valid = false;
            } else {
                cp = (cp << 6) | (c & 0x3F);
            }
        }
        const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        // A rejected sequence consumes only its lead byte, so each of its continuation bytes then
        // yields its own U+FFFD. The overlong "\xC0\x80" gives two.
        if (!valid || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Above 0xFFFF a surrogate pair is written. For U+1F600, 0x1F600 - 0x10000 = 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one is combined and both units are consumed. Any
        // other surrogate becomes U+FFFD, which is written as EF BF BD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // lone surrogate
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string utf16ToAnsi(std::u16string_view text, bool* usedDefault, char defaultChar) {
    std::string out;
    out.reserve(text.size());
    bool used = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // ASCII and 0xA0..0xFF are the same byte in Windows-1252.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // The five bytes the code page leaves undefined stand for the control
        // characters of the same value, both ways.
        char mapped = c <= 0x9F && kCp1252High[c - 0x80] == 0 ? static_cast<char>(c) : 0;
        // Other units are looked up among the table's values, skipping zero entries. U+20AC is
        // entry 0, so it becomes byte 0x80.
        for (int k = 0; mapped == 0 && k < 32; ++k) {
            if (kCp1252High[k] != 0 && kCp1252High[k] == c) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        // Unmappable units get defaultChar and set the usedDefault flag. This includes a unit in
        // 0x80..0x9F whose table entry is defined, since that value is not itself in the table.
        if (mapped == 0) {
            mapped = defaultChar;
            used = true;
            // A surrogate pair is one character: one default character.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                ++i;
            }
        }
        out.push_back(mapped);
    }
    if (usedDefault != nullptr) {
        *usedDefault = used;
    }
    return out;
}

std::u16string ansiToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F) {
            // Undefined bytes map to the control character of the same value.
            out.push_back(kCp1252High[b - 0x80] != 0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
        } else {
            out.push_back(b);
        }
    }
    return out;
}

// Units below 0xE0 other than a..z come back unchanged, including 0xB5 and the Latin-1 capitals.
char16_t upperChar(char16_t c) {
    if (c >= u'a' && c <= u'z') {
        return static_cast<char16_t>(c - 0x20);
    }
    if (c < 0xE0) {
        return c;
    }
    // 0xF7 is excluded. For example, 0xE9 becomes 0xC9.
    if (c <= 0xFE && c != 0xF7) {
        return static_cast<char16_t>(c - 0x20);  // Latin-1 letters
    }
    // The capital of 0xFF lies outside Latin-1, at 0x178.
    if (c == 0xFF) {
        return 0x178;
    }
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Latin Extended-A pairs: upper even, lower odd, except between 0x139 and 0x148
        // and between 0x179 and 0x17E, where the upper case is odd.
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // For example, 0x13A becomes 0x139, while outside these ranges 0x101 becomes 0x100. The
        // five excluded code points above are returned unchanged.
        if (oddUpper) {
            return (c % 2 == 0) ? static_cast<char16_t>(c - 1) : c;
        }
        return (c % 2 == 1) ? static_cast<char16_t>(c - 1) : c;
    }
    // 0x3C2 is left as it is.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) {
        return static_cast<char16_t>(c - 0x20);  // Greek
    }
    if (c >= 0x430 && c <= 0x44F) {
        return static_cast<char16_t>(c - 0x20);  // Cyrillic
    }
    // For example, 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F) {
        return static_cast<char16_t>(c - 0x50);
    }
    return c;
}

std::u16string upper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        c = upperChar(c);
    }
    return out;
}

// Compares unit by unit after upperChar, so texts of different lengths never match and no case
// mapping changes the length.
bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (upperChar(a[i]) != upperChar(b[i])) {
            return false;
        }
    }
    return true;
}

// text must be non-null and zero-terminated.
size_t wideLength(const WCHAR* text) {
    size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

// With "abc" and size 4 it copies and returns 3. With size 3 or a null buffer it writes nothing
// and returns 4.
DWORD copyOut(std::u16string_view text, WCHAR* buffer, DWORD size) {
    if (buffer == nullptr || text.size() + 1 > size) {
        return static_cast<DWORD>(text.size() + 1);
    }
    std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

// The same answer for narrow text, counting bytes.
DWORD copyOut(std::string_view text, CHAR* buffer, DWORD size) {
    if (buffer == nullptr || text.size() + 1 > size) {
        return static_cast<DWORD>(text.size() + 1);
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

} // namespace plat::detail
