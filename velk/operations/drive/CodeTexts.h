#pragma once
// The attribute value a reply's code stands for, looked up in a table of
// rows, with one value for every code no row names.

#include <cstddef>
#include <cstdint>

namespace Operations {

struct CodeText {
    uint8_t code;
    const char* text;
};

template <std::size_t N>
const char* TextOfCode(uint8_t code, const CodeText (&rows)[N], const char* other)
{
    for (const CodeText& row : rows) {
        if (row.code == code) {
            return row.text;
        }
    }
    return other;
}

}  // namespace Operations
