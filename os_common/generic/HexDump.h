#pragma once

#include <cstdint>
#include <string>

// The value in hexadecimal: no prefix, no leading zeros (0 gives "0").
std::string toHexString(uint64_t value, bool upperCase);

// Number of hexadecimal digits of the value, at least 1.
int hexDigits(uint32_t value);

// Multi-line dump of a buffer: a two-line header, then one line per 16 bytes
// with the bytes from the highest offset down, the line's offset and the
// printable characters. Empty for a null buffer or a count of 0.
std::string hexDump(const void* buffer, uint32_t count);
