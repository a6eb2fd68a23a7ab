// Text conversions shared by the stand-in: UTF-8/UTF-16, Windows-1252 and
// the upper-casing Windows uses to compare names.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/types.h"

namespace plat::detail {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);
// Windows-1252; unmappable characters become '?'.
std::string utf16ToAnsi(std::u16string_view text, bool* usedDefault = nullptr, char defaultChar = '?');
std::u16string ansiToUtf16(std::string_view text);

char16_t upperChar(char16_t c);
std::u16string upper(std::u16string_view text);
bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b);

// Length of a zero-terminated wide text.
size_t wideLength(const WCHAR* text);

// Copies text and a zero into buffer when it fits (returns the length
// without the zero); else returns the size needed including the zero.
DWORD copyOut(std::u16string_view text, WCHAR* buffer, DWORD size);
DWORD copyOut(std::string_view text, CHAR* buffer, DWORD size);

// A locale text with its zero, as the locale and date-format calls answer:
// the size needed when size is 0, else the text copied when it fits
// (ERROR_INSUFFICIENT_BUFFER otherwise); both count the zero.
template <class Char>
int localeOut(const std::basic_string<Char>& text, Char* buffer, int size) {
    const int needed = static_cast<int>(text.size() + 1);
    if (size == 0) {
        return needed;
    }
    if (buffer == nullptr || size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return needed;
}

} // namespace plat::detail
