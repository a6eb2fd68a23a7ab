#pragma once

#include <cstdint>

class BmicCommand;

// A device that takes controller (BMIC) commands: the controller itself, or
// a device below it that forwards them to it.
class BMICDevice {
public:
    // The controller's logical-drive and physical-drive limits.
    virtual uint16_t GetMaxLogicalDrives() = 0;
    virtual uint16_t GetMaxPhysicalDrives() = 0;
    // Sends the command's BMIC request block; true on success.
    virtual bool Execute(BmicCommand& command) = 0;
    // The reply size the controller reported for an opcode; 0 when none is known.
    virtual uint32_t GetTransferSize(uint8_t opcode) = 0;
    virtual void SetTransferSize(uint8_t opcode, uint32_t size) = 0;
    virtual ~BMICDevice() = default;
};
