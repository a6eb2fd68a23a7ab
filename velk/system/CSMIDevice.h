#pragma once

#include "velk/commands/CSMIParameterBlock.h"

// A device whose background activity a CSMI request pauses or resumes.
class CSMIDevice {
public:
    // Hands a CSMI command's 8-byte parameter block to the device.
    virtual bool Execute(const Interface::SysMod::Command::CSMIParameterBlock& parameters) = 0;
    virtual ~CSMIDevice() = default;
};
