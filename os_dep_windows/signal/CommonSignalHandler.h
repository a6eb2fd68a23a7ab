#pragma once

#include <cstdint>
#include <string>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/exception_handling/RuntimeExceptionBase.h"

// Switches the handler of one signal through the run-time library's signal
// function and can put the previous handler back. The handler should only
// set a flag: it may run on a thread of its own.
class CommonSignalHandler : public Ostrel::NonCopyable {
public:
    using Handler = void (*)(int);

    class FailedSetSignalHandlerException : public RuntimeExceptionBase {
    public:
        FailedSetSignalHandlerException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Failed to modify the signal handler", file, line) {}
    };
    class InvalidPreviousHandlerException : public RuntimeExceptionBase {
    public:
        InvalidPreviousHandlerException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("The old signal handler has not been initialized", file, line) {}
    };

    // A null handler stands for the default action.
    explicit CommonSignalHandler(int32_t signalNumber, Handler handler = nullptr);
    // Sets the default action; a failure is reported on the error stream.
    ~CommonSignalHandler() override;

    // Installs the handler for the signal; the handler that was in place before.
    Handler setSignal(int32_t signalNumber, Handler handler);
    // Installs the handler to install and saves the one it replaces.
    void install();
    // Makes the function the handler to install and installs it; the saved
    // previous handler stays.
    void setHandler(Handler function);
    // Puts the saved previous handler back; InvalidPreviousHandlerException
    // when none is saved.
    void restore();
    void setDefault();

private:
    int32_t signalNumber_;
    Handler handler_;
    Handler previous_ = nullptr;
    bool previousSaved_ = false;
};

// The process-wide handler of the console interrupt (signal 2).
CommonSignalHandler& globalSignalHandler();
