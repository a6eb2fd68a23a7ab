#pragma once

#include "velk/commands/SMPRequest.h"

class SCSIDevice;

// One SAS management protocol request for an expander.
class SMPCommand {
public:
    SMPCommand() : request{} {}
    virtual ~SMPCommand() = default;

    SMPCommand(const SMPCommand&) = delete;
    SMPCommand& operator=(const SMPCommand&) = delete;

    // Hands the request to the device; true when the transfer succeeded and
    // the request's low-level status is 0.
    virtual bool Execute(SCSIDevice& device);

    // Clears the low-level status, runs Execute; true only when it succeeded
    // and the low-level status is still 0.
    bool Send(SCSIDevice& device);

    Interface::SysMod::Command::SMPRequest* GetRequest() { return &request; }
    const Interface::SysMod::Command::SMPRequest* GetRequest() const { return &request; }

private:
    Interface::SysMod::Command::SMPRequest request;
};
