#pragma once
// Common base of the library's value-like objects that can describe
// themselves as text. The default description is empty. The virtual text is
// not const: value classes that give their own const ToString (the attribute
// value) hide it rather than override it, so as Convertibles they read empty.

#include <string>

namespace Common {

class Convertible {
public:
    virtual ~Convertible() = default;
    virtual std::string ToString() { return std::string(); }
};

}  // namespace Common
