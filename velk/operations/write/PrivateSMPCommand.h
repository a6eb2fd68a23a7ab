#pragma once
// An SMP command around a caller's raw SMP request record: it sends a copy
// of the record and hands the response header back.

#include "velk/commands/SMPCommand.h"
#include "velk/commands/SMPRequest.h"

namespace Operations {

class PrivateSMPCommand : public SMPCommand {
public:
    explicit PrivateSMPCommand(Interface::SysMod::Command::SMPRequest& caller);

    // The response frame type, function, function result and fourth header
    // byte into the caller's record; its other fields stay the caller's.
    void ReturnResponseHeader() const;

private:
    Interface::SysMod::Command::SMPRequest& caller_;
};

}  // namespace Operations
