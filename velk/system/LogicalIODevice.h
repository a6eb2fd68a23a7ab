#pragma once

#include "velk/system/LogicalIORequest.h"

// A logical drive whose blocks are read and written whole.
class LogicalIODevice {
public:
    // Sends the logical I/O block; true when it reached the drive.
    virtual bool Execute(Interface::SysMod::Command::LogicalIORequest& request) = 0;
    virtual ~LogicalIODevice() = default;
};
