#pragma once

#include <string>

#include "velk/system/NVMEDevice.h"

// The NVME side of a drive: sends with the drive's address, never through
// the read cache.
class ConcreteNVMEDevice : public NVMEDevice {
public:
    explicit ConcreteNVMEDevice(const std::string& address);

    bool Execute(NVMECommand& command) override;

private:
    std::string address_;
};
