#pragma once

#include <exception>

#include "os_common/logging/LogStreamBase.h"

// Holds a stream's mutex for one operation; a failure to release it is ignored.
template <typename M>
class StreamLockGuard {
public:
    explicit StreamLockGuard(M& mutex) : mutex_(mutex) { mutex_.lock(); }
    ~StreamLockGuard()
    {
        try {
            mutex_.unlock();
        } catch (...) {
        }
    }
    StreamLockGuard(const StreamLockGuard&) = delete;
    StreamLockGuard& operator=(const StreamLockGuard&) = delete;

private:
    M& mutex_;
};

// A log stream whose output is serialised on its own mutex, so that lines
// from different threads never interleave and the history stays consistent.
template <typename M>
class SafeLogStreamBase : public LogStreamBase {
public:
    SafeLogStreamBase() = default;
    ~SafeLogStreamBase() override = default;

    // A standard exception inside is reported as FailedWriteException
    // wrapping its text.
    int output(const char* text) override
    {
        try {
            StreamLockGuard<M> guard(mutex_);
            return LogStreamBase::output(text);
        } catch (const std::exception& cause) {
            throw LogStreamBase::FailedWriteException(cause);
        }
    }

protected:
    M mutex_;
};
