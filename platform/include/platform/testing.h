// Test control of the platform stand-in.
#pragma once

// Tests link ostrel_platform_testing, which defines this; the component and
// the host must not reach the stand-in's test controls.
#ifndef OSTREL_PLATFORM_TESTING
#error "platform/testing.h is for the tests only"
#endif

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace sim {
class RequestLog;
class FaultTable;
} // namespace sim

namespace plat::test {

// Virtual time: when every thread the stand-in knows is blocked or sleeping
// on the clock, time jumps to the earliest wake-up. Off restores real time
// (time never goes backwards).
void useVirtualClock(bool on);
bool virtualClockInUse();
// Moves virtual time forward, waking the sleepers that fall due.
void advance(uint64_t milliseconds);
// Sets the wall clock (UTC, milliseconds since 1970) from now on.
void setWallClock(int64_t unixMilliseconds);

// Switches virtual time on for its lifetime.
class VirtualClockScope {
public:
    VirtualClockScope() { useVirtualClock(true); }
    ~VirtualClockScope() { useVirtualClock(false); }
    VirtualClockScope(const VirtualClockScope&) = delete;
    VirtualClockScope& operator=(const VirtualClockScope&) = delete;
};

void setCommandLine(const std::u16string& commandLine);

// Loads a machine description (JSON); false with a message on failure.
bool loadMachine(const std::string& path, std::string* error = nullptr);
// A fresh default machine: drive C: on a new temporary folder.
void resetMachine();

sim::RequestLog& requestLog();
sim::FaultTable& faults();

} // namespace plat::test
