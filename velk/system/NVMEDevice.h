#pragma once

class NVMECommand;

// A device that takes NVMe commands.
class NVMEDevice {
public:
    // Sends the command's NVMe request block; the transport's result.
    virtual bool Execute(NVMECommand& command) = 0;
    virtual ~NVMEDevice() = default;
};
