#pragma once

#include <cstdint>

#include "velk/commands/NVMERequest.h"

// One NVMe command: its request block and the time-out of its sends.
class NVMECommand {
public:
    NVMECommand() : request{}, timeout(0) {}
    virtual ~NVMECommand() = default;

    NVMECommand(const NVMECommand&) = delete;
    NVMECommand& operator=(const NVMECommand&) = delete;

    void SetTimeout(uint32_t seconds) { timeout = seconds; }
    uint32_t GetTimeout() const { return timeout; }

    Interface::SysMod::Command::NVMERequest* GetRequest() { return &request; }
    const Interface::SysMod::Command::NVMERequest* GetRequest() const { return &request; }

private:
    Interface::SysMod::Command::NVMERequest request;
    uint32_t timeout;  // seconds
};
