#pragma once

#include <ostream>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/logging/LogStreamBase.h"

// Writes raw text to a standard output stream; keeps no history, takes no lock.
class OutputLogStream : public LogStreamBase, public Ostrel::NonCopyable {
public:
    class FailedWriteException : public RuntimeExceptionBase {
    public:
        explicit FailedWriteException(const std::string& file)
            : RuntimeExceptionBase("Failed to write data to terminal stream", file, 18)
        {
        }
    };

    explicit OutputLogStream(std::ostream& stream) : stream_(stream) {}
    ~OutputLogStream() override = default;

    // Throws FailedWriteException when the stream reports a failure.
    int output(const char* text) override;

private:
    std::ostream& stream_;
};
