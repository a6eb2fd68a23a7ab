#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Rewrites the big-endian field at `field` as a host-order T, in place.
template <typename T>
void BigEndianFieldToHostOrder(uint8_t* field)
{
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value = static_cast<T>((value << 8) | field[i]);
    }
    std::memcpy(field, &value, sizeof value);
}
