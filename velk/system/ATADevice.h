#pragma once

class ATACommand;

// A device that takes ATA commands.
class ATADevice {
public:
    // Sends the command's ATA request block; the transport's result.
    virtual bool Execute(ATACommand& command) = 0;
    virtual ~ATADevice() = default;
};
