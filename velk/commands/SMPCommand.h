#pragma once

#include "velk/commands/SMPRequest.h"

// One SAS management protocol request for an expander.
class SMPCommand {
public:
    SMPCommand() : request{} {}
    virtual ~SMPCommand() = default;

    SMPCommand(const SMPCommand&) = delete;
    SMPCommand& operator=(const SMPCommand&) = delete;

    Interface::SysMod::Command::SMPRequest* GetRequest() { return &request; }
    const Interface::SysMod::Command::SMPRequest* GetRequest() const { return &request; }

private:
    Interface::SysMod::Command::SMPRequest request;
};
