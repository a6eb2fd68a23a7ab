#pragma once

#include "velk/commands/ScsiCommand.h"

// Makes a controller's driver rescan the devices behind it: a 16-byte block
// of opcode 0x02, no data.
class CISSScan : public ScsiCommand {
public:
    bool Execute(SCSIDevice& device) override;
};
