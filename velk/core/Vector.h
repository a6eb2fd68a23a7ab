#pragma once
// The library's indexed container: a map from the position to the element,
// so positions never read are never stored and every access is a look-up.

#include "velk/core/Map.h"

#include <cstddef>

namespace Common {

template <class T>
class vector {
public:
    // Number of stored positions.
    std::size_t size() const { return elements_.size(); }

    // The element at position, stored empty first when absent.
    T& operator[](unsigned long long position) { return elements_[position]; }

    // Stores the element at position size().
    void push_back(const T& element) {
        const unsigned long long position = size();
        elements_.insert(pair<unsigned long long, T>(position, element));
    }

private:
    map<unsigned long long, T> elements_;
};

}  // namespace Common
