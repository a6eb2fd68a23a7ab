#pragma once

#include <cstdint>

#include "velk/commands/SMPRequest.h"

class SCSIDevice;

// One SAS management protocol request for an expander, and the bytes of
// the response frame its last send moved.
class SMPCommand {
public:
    SMPCommand() : request{}, responseBytes(0) {}
    virtual ~SMPCommand() = default;

    SMPCommand(const SMPCommand&) = delete;
    SMPCommand& operator=(const SMPCommand&) = delete;

    // Hands the request to the device; true when the transfer succeeded and
    // the request's low-level status is 0.
    virtual bool Execute(SCSIDevice& device);

    // Clears the low-level status and the response byte count, runs
    // Execute; true only when it succeeded, the low-level status is still 0
    // and the response frame came whole (SMPResponseWhole): a frame the
    // expander cut short is no answer.
    bool Send(SCSIDevice& device);

    // The bytes of the response frame (its header included) the device
    // reports moved; the device sets it. Only those reached the request's
    // response fields and data.
    uint32_t& ResponseBytes() { return responseBytes; }

    Interface::SysMod::Command::SMPRequest* GetRequest() { return &request; }
    const Interface::SysMod::Command::SMPRequest* GetRequest() const { return &request; }

private:
    Interface::SysMod::Command::SMPRequest request;
    uint32_t responseBytes;
};
