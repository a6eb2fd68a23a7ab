#pragma once

#include <cstdint>

#include "velk/system/ATARequest.h"

// One ATA command for a SATA drive: its request block, the drive's returned
// registers as the last send left them, and the time-out of its sends.
class ATACommand {
public:
    static constexpr uint32_t kReturnedRegisterCount = 11;

    ATACommand();
    virtual ~ATACommand();

    ATACommand(const ATACommand&) = delete;
    ATACommand& operator=(const ATACommand&) = delete;

    void SetTimeout(uint32_t seconds) { timeout = seconds; }
    uint32_t GetTimeout() const { return timeout; }
    // Error, count (15:8), count (7:0), LBA bytes, device, status.
    const uint8_t* GetReturnedRegisters() const { return returnedRegisters; }

    Interface::SysMod::Command::ATARequest* GetRequest() { return &request; }
    const Interface::SysMod::Command::ATARequest* GetRequest() const { return &request; }

private:
    uint8_t returnedRegisters[kReturnedRegisterCount];
    Interface::SysMod::Command::ATARequest request;
    uint32_t timeout;  // seconds
};
