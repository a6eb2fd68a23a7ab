#pragma once
// Two values held together: the element of the library's map, the attribute
// (name, value) and the operation argument entries.

#include "velk/core/Convertible.h"

namespace Common {

template <class A, class B>
class pair : public Convertible {
public:
    pair() : first(), second() {}
    pair(const A& a, const B& b) : first(a), second(b) {}
    pair(const pair&) = default;
    pair& operator=(const pair&) = default;
    ~pair() override = default;

    A first;
    B second;
};

}  // namespace Common
