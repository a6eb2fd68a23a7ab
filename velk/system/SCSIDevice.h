#pragma once

class ScsiCommand;
class SMPCommand;

// A device that takes SCSI commands. A command's Execute hands itself to the
// device, which sends the command's request block through the system layer.
class SCSIDevice {
public:
    // Sends the command's SCSI request block; true on success.
    virtual bool Execute(ScsiCommand& command) = 0;
    // A query without arguments whose answer no operation relies on; every
    // device answers false.
    virtual bool Query() = 0;
    // Asks the driver of the device's node to rescan its bus.
    virtual bool RescanBus() = 0;
    virtual ~SCSIDevice() = default;
    // Whether the device takes SAS management protocol requests.
    virtual bool SupportsSMP() = 0;
    // Sends the command's SMP request block.
    virtual bool ExecuteSMP(SMPCommand& command) = 0;
    // Sends a one-byte AACAPI request (the argument's low byte).
    virtual bool SendAACAPIRequest(int request) = 0;
};
