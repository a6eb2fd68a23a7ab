// Text conversions shared by the stand-in: UTF-8/UTF-16, Windows-1252 and
// the upper-casing Windows uses to compare names.
#pragma once

#include <string>
#include <string_view>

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

} // namespace plat::detail
