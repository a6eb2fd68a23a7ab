#pragma once
// The configuration manager speaks UTF-16; the system layer keeps its texts
// as UTF-8 (code page 65001).

#include "platform/types.h"

#include <cstddef>
#include <string>

namespace Core::SysMod {

// The UTF-8 text of a wide text up to its first NUL, reading at most
// `maxCharacters` units; empty for a null text or one that does not convert.
std::string WideToUtf8(const WCHAR* text, std::size_t maxCharacters);
// The same without a bound: the text must end in a NUL.
std::string WideToUtf8(const WCHAR* text);
// The UTF-8 text of a property value of `size` bytes: up to its first NUL or
// its end.
std::string WideBytesToUtf8(const BYTE* bytes, std::size_t size);

// The wide text of a UTF-8 text, cut to at most `maxCharacters` units.
std::u16string Utf8ToWide(const std::string& text, std::size_t maxCharacters);

}  // namespace Core::SysMod
