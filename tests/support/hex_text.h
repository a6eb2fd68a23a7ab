// Bytes as a machine description writes raw replies: two hexadecimal digits each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline std::string hexText(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

}  // namespace testsupport
