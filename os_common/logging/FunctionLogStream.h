#pragma once

#include <exception>
#include <string>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/generic/WideText.h"
#include "os_common/logging/SafeLogStreamBase.h"

// A locked log stream that also hands each text, with CR LF line ends and
// widened to UTF-16 one unit per byte, to a callback of the host.
template <typename M>
class FunctionLogStream : public SafeLogStreamBase<M>, public Ostrel::NonCopyable {
public:
    using Callback = void (*)(const std::u16string& text);

    class FailedSetFunctionException : public LogStreamBase::LogStreamException {
    public:
        explicit FailedSetFunctionException(const std::exception& cause) : LogStreamBase::LogStreamException(cause) {}
    };

    FunctionLogStream() = default;
    ~FunctionLogStream() override = default;

    int output(const char* text) override
    {
        try {
            StreamLockGuard<M> guard(this->mutex_);
            const int length = LogStreamBase::output(text);
            if (callback_ != nullptr && text != nullptr) {
                const std::string formatted = this->format(text);
                callback_(widenText(formatted));
            }
            return length;
        } catch (const std::exception& cause) {
            throw LogStreamBase::FailedWriteException(cause);
        }
    }

    virtual void setFunction(Callback callback)
    {
        try {
            StreamLockGuard<M> guard(this->mutex_);
            callback_ = callback;
        } catch (const std::exception& cause) {
            throw FailedSetFunctionException(cause);
        }
    }

private:
    Callback callback_ = nullptr;
};
