#pragma once

#include "os_common/threads/HeartbeatInterface.h"

namespace hal {

// A progress sink that does nothing, for callers that need no heartbeat.
class HeartbeatStub : public HeartbeatInterface {
public:
    uint64_t beat(double, const std::string&, uint32_t) override { return 0; }
    uint64_t beat(double) override { return 0; }
    uint64_t beat(const std::string&, uint64_t) override { return 0; }
    uint64_t beat() override { return 0; }
    void resetBeats() override {}
    uint64_t beatCount() override { return 0; }
    double timeout() override { return 0.0; }
    std::string statusText() override { return {}; }
};

} // namespace hal
