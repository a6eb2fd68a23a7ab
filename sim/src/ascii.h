// ASCII case folding: names the machine matches ignoring case (drive letters,
// module names, device object names) fold only A-Z, whatever the C locale.
#pragma once

#include <string>

namespace sim {

inline char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string asciiUpper(std::string text) {
    for (char& c : text) {
        c = asciiUpper(c);
    }
    return text;
}

inline std::string asciiLower(std::string text) {
    for (char& c : text) {
        c = asciiLower(c);
    }
    return text;
}

} // namespace sim
