#pragma once

#include <cstdint>
#include <string>

// Progress sink of a task: every beat adds one to the beat count and returns
// the new count. A task that goes longer than its time-out without a beat is
// considered hung; a time-out of 0 or less means none.
class HeartbeatInterface {
public:
    virtual ~HeartbeatInterface() = default;

    // A negative time-out (seconds) leaves the time-out unchanged.
    virtual uint64_t beat(double timeout, const std::string& label, uint32_t value) = 0;
    virtual uint64_t beat(double timeout) = 0;
    virtual uint64_t beat(const std::string& label, uint64_t value) = 0;
    virtual uint64_t beat() = 0;
    virtual void resetBeats() = 0;
    virtual uint64_t beatCount() = 0;
    virtual double timeout() = 0;
    // The current step, as the last labelled beat described it.
    virtual std::string statusText() = 0;
};
