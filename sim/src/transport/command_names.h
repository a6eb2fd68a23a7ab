// Telling whether a text is a command name a transport gives its requests,
// so that a described fault can be checked against the names that occur.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

// Whether `nameOf` gives `name` for some byte.
template <class NameOf>
bool namedByAByte(const std::string& name, NameOf nameOf) {
    for (unsigned b = 0; b < 256; ++b) {
        if (nameOf(static_cast<uint8_t>(b)) == name) {
            return true;
        }
    }
    return false;
}

// The 32-bit number `name` has after `prefix`: hexadecimal digits after
// "0x", else decimal ones; none when anything else follows.
std::optional<uint32_t> numberAfter(const std::string& name, const std::string& prefix);

// Whether `name` is the name of an entry of `table`, or the name `numbered`
// gives the number it has after `prefix` (a request the table does not know).
template <class Table, class Numbered>
bool namedByTableOrNumber(const std::string& name, const Table& table, const std::string& prefix, Numbered numbered) {
    for (const auto& entry : table) {
        if (name == entry.name) {
            return true;
        }
    }
    const std::optional<uint32_t> number = numberAfter(name, prefix);
    return number && name == numbered(*number);
}

// Whether some request the simulated machine answers is logged under `name`.
bool isCommandName(const std::string& name);

} // namespace sim
