/*
 * Small helpers for null-terminated UTF-16 text, and for conversion to and from the system's ANSI
 * code page; case folding uses the run-time library's wide-character lowering.
 */
#include "Source/basecomp/TextUtilities.h"

#include <cwctype>

#include "platform/command_line.h"

namespace {

constexpr size_t kTrimCharacters = 255;

char16_t lower(char16_t c)
{
    return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

size_t length(const WCHAR* text)
{
    return text != nullptr ? std::char_traits<char16_t>::length(text) : 0;
}

} // namespace

int64_t FindNoCase(const WCHAR* text, const WCHAR* pattern)
{
    const size_t textLength = length(text);
    const size_t patternLength = length(pattern);
    // A null or empty pattern, or one longer than the text, answers -1 before any comparison.
    if (patternLength == 0 || patternLength > textLength) {
        return -1;
    }
    // Each start is tried in turn, so the cost grows with the product of both lengths.
    for (size_t start = 0; start + patternLength <= textLength; ++start) {
        size_t i = 0;
        while (i < patternLength && lower(text[start + i]) == lower(pattern[i])) {
            ++i;
        }
        if (i == patternLength) {
            return static_cast<int64_t>(start);
        }
    }
    return -1;
}

void TrimTrailingBlanks(WCHAR* text)
{
    if (text == nullptr) {
        return;
    }
    size_t end = 0;
    // A text with no terminator in its first 255 characters is cut by writing one at index 255, so
    // the buffer needs room for 256.
    while (end < kTrimCharacters && text[end] != 0) {
        ++end;
    }
    // For "ab \t", end stops at 4, backs up to 2, and text[2] becomes 0.
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t' || text[end - 1] == u'\r' ||
                       text[end - 1] == u'\n')) {
        --end;
    }
    text[end] = 0;
}

std::string AnsiText(std::u16string_view text)
{
    if (text.empty()) {
        return std::string();
    }
    const int wide = static_cast<int>(text.size());
    // The first call, with no output, asks only for the size. The input length is given
    // explicitly, so the result holds no terminator.
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return std::string();
    }
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), wide, out.data(), size, nullptr, nullptr);
    return out;
}

std::u16string AnsiToWide(std::string_view text)
{
    if (text.empty()) {
        return std::u16string();
    }
    const int narrow = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), narrow, nullptr, 0);
    if (size <= 0) {
        return std::u16string();
    }
    std::u16string out(static_cast<size_t>(size), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), narrow, out.data(), size);
    return out;
}
