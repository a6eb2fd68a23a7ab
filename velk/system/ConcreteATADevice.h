#pragma once

#include <string>

#include "velk/system/ATADevice.h"

// The ATA side of a drive: sends with the drive's address, never through
// the read cache.
class ConcreteATADevice : public ATADevice {
public:
    explicit ConcreteATADevice(const std::string& address);

    bool Execute(ATACommand& command) override;

private:
    std::string address_;
};
