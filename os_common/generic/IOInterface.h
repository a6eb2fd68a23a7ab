#pragma once

#include <cstdint>
#include <string>

#include "os_common/exception_handling/RuntimeExceptionBase.h"

// Root of the framework's input and output interfaces.
class IOBase {
public:
    class InvalidNullBufferException : public RuntimeExceptionBase {
    public:
        InvalidNullBufferException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Cannot read/write from/to a NULL buffer", file, line)
        {
        }
    };

    virtual ~IOBase() = default;
};

// Something that takes bytes.
class WriteInterface : public IOBase {
public:
    // Writes length bytes of data; the number taken.
    virtual int write(const char* data, int length) = 0;
    // Writes a zero-terminated text; -1 for a null text.
    virtual int write(const char* text);
};

class OutputStreamableInterface : public WriteInterface {};

class OutputInterface : public OutputStreamableInterface {};
