/*
 * Sends each text unformatted to the wrapped standard stream instead of the history, and turns a
 * bad or failed stream state into this class's FailedWriteException.
 */
#include "os_common/logging/OutputLogStream.h"

#include <cstring>

namespace {
constexpr const char* kSourceFile = "..\\os_common\\logging\\outputLogStream";
}

int OutputLogStream::output(const char* text)
{
    if (text == nullptr) {
        return -1;
    }
    const std::size_t length = std::strlen(text);
    stream_.write(text, static_cast<std::streamsize>(length));
    if (stream_.bad() || stream_.fail()) {
        throw FailedWriteException(kSourceFile);
    }
    return static_cast<int>(length);
}
