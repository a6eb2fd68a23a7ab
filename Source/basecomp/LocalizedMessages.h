#pragma once

#include <cstddef>

#include "platform/types.h"

// The component base's messages in six languages: rows by message, columns
// "en", "fr", "it", "de", "es", "ja".
constexpr size_t LocalizedMessageRows = 9;
constexpr size_t LocalizedLanguageColumns = 6;

extern const WCHAR* const LocalizedMessages[LocalizedMessageRows][LocalizedLanguageColumns];

// The column of a language code, compared ignoring case: "en" 0, "fr" 1,
// "it" 2, "de" 3, "es" 4, "ja" 5; every other code (or none) 0.
size_t GetLanguageIndex(const WCHAR* language);

// The Japanese text of a row for "ja" when it has one, else the English.
const WCHAR* GetLocalizedText(size_t row, const WCHAR* language);
