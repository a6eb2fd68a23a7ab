#pragma once
// Sink of the library's debug log.

#include <cstdint>

namespace Common {

class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual void Write(const char* data, std::uint64_t length) = 0;
};

}  // namespace Common
