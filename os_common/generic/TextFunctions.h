#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Byte-wise text helpers shared by the whole framework (classic locale, no
// multi-byte awareness).

// Parentheses used by device and object printers around a value.
extern const std::string openParenthesis;
extern const std::string closeParenthesis;

std::string trimLeft(const std::string& text);
std::string trimRight(const std::string& text);
std::string trim(const std::string& text);
std::string toUpper(const std::string& text);

// An empty prefix (suffix) always matches. Without caseSensitive a byte of the
// text matches the lower- or upper-case form of the pattern's byte.
bool startsWith(const std::string& text, const std::string& prefix, bool caseSensitive);
bool endsWith(const std::string& text, const std::string& suffix, bool caseSensitive);
// Whether the needle occurs in the text; without caseSensitive both are
// upper-cased first. An empty needle is always found.
bool containsText(const std::string& text, const std::string& needle, bool caseSensitive);

// Replaces every occurrence of pattern, resuming after each inserted
// replacement (so a replacement containing the pattern is not replaced again).
// An empty pattern changes nothing.
void replaceAll(std::string* text, const std::string& pattern, const std::string& replacement);
std::string replaceAll(const std::string& text, const std::string& pattern, const std::string& replacement);

// Splits at a one-character delimiter. Empty fields are kept only with keepEmpty;
// an empty text gives an empty list.
std::vector<std::string> splitString(const std::string& text, const std::string& delimiter, bool keepEmpty);
std::string joinStrings(const std::vector<std::string>& parts, const std::string& separator);
std::string joinWithBackslash(const std::vector<std::string>& parts);

// Reads a number from the start of the text (leading white space skipped,
// reading stops at the first character that cannot continue it). Base 16 reads
// hexadecimal, any other base decimal. 0 when nothing is read or it does not fit.
int32_t stringToInt(const std::string& text, int base);
uint32_t stringToUnsigned(const std::string& text);
// Reads a decimal floating-point number the same way; 0 when nothing is read
// or it does not fit.
double stringToDouble(const std::string& text);

std::string intToString(int32_t value);
std::string uintToString(uint32_t value);
std::string uint64ToString(uint64_t value);
