#pragma once

#include <string>

#include "velk/system/LogicalIODevice.h"

// The block side of a logical drive.
class ConcreteLogicalIODevice : public LogicalIODevice {
public:
    explicit ConcreteLogicalIODevice(const std::string& address);

    // True when the request was delivered and its low-level status is 0.
    bool Execute(Interface::SysMod::Command::LogicalIORequest& request) override;

private:
    std::string address_;
};
