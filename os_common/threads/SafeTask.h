#pragma once

#include <cstdint>
#include <string>

#include "os_common/generic/TextFunctions.h"
#include "os_common/threads/CommonLock.h"
#include "os_common/threads/TaskInterface.h"

// A task whose heartbeat is safe to read from another thread: the beat count,
// the time-out and the status text are touched only under the task's own
// lock of type M, so the task pool's monitor may read them while the task
// runs. The derived task supplies run.
template <typename M>
class SafeTask : public TaskInterface {
public:
    static constexpr double defaultTimeoutSeconds = 30.0;

    SafeTask() = default;
    ~SafeTask() override = default;

    // The labelled beats describe the current step as "label:value", the
    // value in unsigned decimal of its low 32 bits; the others clear it.
    uint64_t beat(double timeout, const std::string& label, uint32_t value) override
    {
        CommonLock lock(&mutex_, true);
        statusText_ = label + ":" + uintToString(value);
        setTimeout(timeout);
        return ++beatCount_;
    }

    uint64_t beat(double timeout) override
    {
        CommonLock lock(&mutex_, true);
        statusText_.clear();
        setTimeout(timeout);
        return ++beatCount_;
    }

    uint64_t beat(const std::string& label, uint64_t value) override
    {
        CommonLock lock(&mutex_, true);
        statusText_ = label + ":" + uintToString(static_cast<uint32_t>(value));
        return ++beatCount_;
    }

    uint64_t beat() override
    {
        CommonLock lock(&mutex_, true);
        statusText_.clear();
        return ++beatCount_;
    }

    void resetBeats() override
    {
        CommonLock lock(&mutex_, true);
        beatCount_ = 0;
    }

    uint64_t beatCount() override
    {
        CommonLock lock(&mutex_, true);
        return beatCount_;
    }

    double timeout() override
    {
        CommonLock lock(&mutex_, true);
        return timeout_;
    }

    std::string statusText() override
    {
        CommonLock lock(&mutex_, true);
        return statusText_;
    }

private:
    // Called with the lock held; a negative time-out keeps the current one.
    void setTimeout(double timeout)
    {
        if (timeout >= 0) {
            timeout_ = timeout;
        }
    }

    M mutex_;
    uint64_t beatCount_ = 0;
    double timeout_ = defaultTimeoutSeconds;
    std::string statusText_;
};
