#pragma once

#include <cstdint>
#include <string>

#include "os_common/exception_handling/RuntimeExceptionBase.h"

class ImageOperator;

// A firmware image held in memory: its bytes, its length, and the operation
// that replaces its bytes by an operator's result.
class ImageInterface {
public:
    class FailedReadImageException : public RuntimeExceptionBase {
    public:
        FailedReadImageException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Failed to read image into memory", file, line)
        {
        }
    };

    class FailedImageOperatorException : public RuntimeExceptionBase {
    public:
        FailedImageOperatorException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Operation on image failed", file, line)
        {
        }
    };

    virtual ~ImageInterface() = default;

    // The image bytes; null when there is no image.
    virtual uint8_t* data() = 0;
    // The image length in bytes; 0 when there is no image.
    virtual uint64_t size() = 0;
    // Replaces the bytes by the operator's result and returns them; null (the
    // image unchanged) when there is no image or the operator gives nothing.
    virtual uint8_t* apply(ImageOperator& imageOperator) = 0;
};
