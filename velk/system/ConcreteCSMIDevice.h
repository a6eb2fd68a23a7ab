#pragma once

#include <string>

#include "velk/system/CSMIDevice.h"

// The CSMI side of a device: pauses or resumes its background activity
// through its adapter's CSMI driver.
class ConcreteCSMIDevice : public CSMIDevice {
public:
    explicit ConcreteCSMIDevice(const std::string& address);

    bool Execute(const Interface::SysMod::Command::CSMIParameterBlock& parameters) override;

private:
    std::string address_;
};
