#pragma once
// Two values held together: the element of the library's map, the attribute
// (name, value) and the operation argument entries.

#include "velk/core/Convertible.h"

#include <type_traits>
#include <utility>

namespace Common {

template <class A, class B>
class pair : public Convertible {
public:
    pair() : first(), second() {}
    pair(const A& a, const B& b) : first(a), second(b) {}
    // Each half made straight from what it is given (a name text, a
    // temporary value), with no intermediate copy.
    template <class U, class W>
        requires(std::is_convertible_v<U &&, A> && std::is_convertible_v<W &&, B>)
    pair(U&& a, W&& b) : first(std::forward<U>(a)), second(std::forward<W>(b)) {}
    pair(const pair&) = default;
    pair(pair&&) = default;
    pair& operator=(const pair&) = default;
    pair& operator=(pair&&) = default;
    ~pair() override = default;

    A first;
    B second;
};

}  // namespace Common
