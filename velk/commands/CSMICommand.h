#pragma once

#include <cstdint>

#include "velk/commands/CSMIParameterBlock.h"

class CSMIDevice;

// A CSMI command holds no request of its own: it fills the 8-byte parameter
// block it is given and hands it to the device.
class CSMICommand {
public:
    CSMICommand() = default;
    virtual ~CSMICommand() = default;

    CSMICommand(const CSMICommand&) = delete;
    CSMICommand& operator=(const CSMICommand&) = delete;

    virtual bool Execute(CSMIDevice& device, Interface::SysMod::Command::CSMIParameterBlock& parameters) = 0;

    // Runs Execute with a parameter block of zeros.
    bool Send(CSMIDevice& device);
};

// Pauses (flag 1) or resumes (flag 0) a device's background activity.
class CSMIPauseResumeActivity : public CSMICommand {
public:
    explicit CSMIPauseResumeActivity(uint8_t pause) : pause(pause) {}

    bool Execute(CSMIDevice& device, Interface::SysMod::Command::CSMIParameterBlock& parameters) override;

private:
    uint8_t pause;
};
