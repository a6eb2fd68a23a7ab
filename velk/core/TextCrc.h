#pragma once
// The CRC-32 (zlib's, initial value 0) of a text's bytes, for ids built from
// texts that have no short form of their own.

#include <cstdint>
#include <string>

namespace Common {

uint32_t TextCrc32(const std::string& text);

// The CRC-32 of the text in decimal.
std::string TextCrc32Decimal(const std::string& text);

}  // namespace Common
