#pragma once

#include <cstdint>
#include <memory>

// An operation that turns the bytes of an image into new bytes.
class ImageOperator {
public:
    virtual ~ImageOperator() = default;

    // The newly allocated result, with length set to its length; null when
    // the operation gives no result.
    virtual std::unique_ptr<uint8_t[]> apply(const uint8_t* bytes, uint64_t& length) = 0;
};
