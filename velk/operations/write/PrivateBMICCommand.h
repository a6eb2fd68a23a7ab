#pragma once
// A controller command around a caller's raw BMIC request record. Every
// execution (repeats included) sends the record as it stands, with the
// sense buffer of the send, whose sense then reaches the caller's buffer.

#include "velk/commands/BMICRequest.h"
#include "velk/commands/BmicCommand.h"

namespace Operations {

class PrivateBMICCommand : public BmicCommand {
public:
    explicit PrivateBMICCommand(Interface::SysMod::Command::BMICRequest& caller);

    bool Execute(BMICDevice& device) override;

    // The statuses of the last execution into the caller's record.
    void ReturnStatus() const;

private:
    Interface::SysMod::Command::BMICRequest& caller_;
};

}  // namespace Operations
