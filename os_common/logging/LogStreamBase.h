#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/generic/IOInterface.h"
#include "os_common/logging/PrintInterface.h"

// A log stream keeps every text it outputs in memory (its history). With
// timestamps on, each line begins with "[ <local time> ] "; every line end it
// keeps is CR LF.
class LogStreamBase : public OutputInterface, public PrintInterface {
public:
    class LogStreamException : public RuntimeExceptionBase {
    public:
        LogStreamException(const std::string& message, const std::string& file, int32_t line)
            : RuntimeExceptionBase(message, file, line)
        {
        }
        explicit LogStreamException(const std::exception& cause) : RuntimeExceptionBase(cause) {}
    };

    class FailedWriteException : public LogStreamException {
    public:
        explicit FailedWriteException(const std::string& file)
            : LogStreamException("Failed to write to stream", file, 103)
        {
        }
        explicit FailedWriteException(const std::exception& cause) : LogStreamException(cause) {}
    };

    LogStreamBase() = default;
    ~LogStreamBase() override = default;

    // Both sides' writes end in output(): the bytes up to an embedded NUL.
    // 0 for null data or a negative length; -1 for a null text.
    int write(const char* data, int length) override;
    int write(const char* text) override;

    virtual void append(const std::string& text);
    virtual std::string getHistory() const;
    // The sink: appends the formatted text to the history; the length of the
    // text as given.
    virtual int output(const char* text);
    // The text as the stream writes it: CR LF reduced to LF, the time prefix
    // at each line start when timestamps are on, then every LF as CR LF.
    virtual std::string format(const std::string& text) const;

    // Time prefix switch, set by the owner.
    bool timestamps = false;

protected:
    std::string history;
};
