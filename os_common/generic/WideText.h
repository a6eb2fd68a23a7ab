#pragma once

#include <string>

// The component keeps its texts as bytes; what it hands to the host is UTF-16.
// Each byte becomes one UTF-16 unit of the same value (Latin-1), never
// sign-extended.
inline std::u16string widenText(const std::string& text)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (char c : text) {
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}
