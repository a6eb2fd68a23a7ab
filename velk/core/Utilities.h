#pragma once
// Small helpers of the storage library.

#include <string>

namespace Common {

// Rounds to a multiple of 5: remainders 1 and 2 round down, 3 and 4 round up
// (253 -> 255, 251 -> 250); no result leaves 0..255.
unsigned char RoundToNearestFive(const unsigned char& value);

// The decimal digits and dots among count bytes, in order ("1.20b" -> "1.20").
std::string ExtractDigitsAndDots(const unsigned char* bytes, unsigned short count);

// Suspends the calling thread for the given milliseconds.
void Sleep(unsigned int milliseconds);

// Full path of the host process's executable; empty when it cannot be told.
std::string GetExecutablePath();

}  // namespace Common
