#pragma once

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
};
