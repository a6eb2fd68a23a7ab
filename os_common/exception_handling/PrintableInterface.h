#pragma once

#include <string>

#include "os_common/generic/WideText.h"

// An object that can print itself as 8-bit text; the wide form widens each
// character to one UTF-16 unit.
class PrintableInterface {
public:
    virtual ~PrintableInterface() = default;

    virtual std::string toString() const = 0;

    virtual std::u16string toWString() const
    {
        return widenText(toString());
    }
};
