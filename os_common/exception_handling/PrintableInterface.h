#pragma once

#include <string>

// An object that can print itself as 8-bit text; the wide form widens each
// character to one UTF-16 unit.
class PrintableInterface {
public:
    virtual ~PrintableInterface() = default;

    virtual std::string toString() const = 0;

    virtual std::u16string toWString() const
    {
        const std::string text = toString();
        std::u16string wide;
        wide.reserve(text.size());
        for (char c : text) {
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
        }
        return wide;
    }
};
