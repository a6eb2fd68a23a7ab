#pragma once

#include "platform/types.h"

// Writes the two-letter code of the system's language ("fr", "es", "de",
// "it", "ja", or "en" for any other language) and its terminator into code,
// which holds at least 3 characters.
void GetSystemLanguageCode(WCHAR* code);
// The language identifier of a two-letter code (any case), in the system's
// default sublanguage; 0x0809 for any other code.
WORD LanguageCodeToLangId(const WCHAR* code);
