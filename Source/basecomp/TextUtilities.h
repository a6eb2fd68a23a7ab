#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

// Index of the first occurrence of pattern in text without regard to case;
// -1 when the pattern is empty, longer than the text or absent.
int64_t FindNoCase(const WCHAR* text, const WCHAR* pattern);

// Removes trailing spaces, tabs, carriage returns and line feeds in place;
// the text is handled as at most 255 characters (a longer one is cut there).
void TrimTrailingBlanks(WCHAR* text);

// The text in the system's ANSI code page; characters it cannot hold become
// its replacement character.
std::string AnsiText(std::u16string_view text);

// ANSI code-page text as UTF-16.
std::u16string AnsiToWide(std::string_view text);
