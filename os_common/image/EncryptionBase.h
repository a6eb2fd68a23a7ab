#pragma once

#include <cstdint>
#include <vector>

#include "os_common/image/ImageOperator.h"

// An image operator that is a cipher keyed by byte vectors.
class EncryptionBase : public ImageOperator {
public:
    // The 8 bytes of a 64-bit number, most significant first.
    class Key64 : public std::vector<uint8_t> {
    public:
        explicit Key64(uint64_t value);
    };

    // The 8 bytes of the first half followed by the 8 bytes of the second,
    // each most significant first.
    class Key128 : public Key64 {
    public:
        Key128(uint64_t half1, uint64_t half2);
    };

    ~EncryptionBase() override = default;
};
