#pragma once
// An ATA command around a caller's raw ATA request record: it sends a copy
// of the record with the caller's time-out, and hands the outcome back.

#include "velk/commands/ATACommand.h"
#include "velk/system/ATARequest.h"

namespace Operations {

class PrivateATACommand : public ATACommand {
public:
    explicit PrivateATACommand(Interface::SysMod::Command::ATARequest& caller);

    // The statuses, returned registers and sense response code of the send
    // into the caller's record, and for a read the data bytes it moved as
    // the record's data length; its other fields stay the caller's.
    void ReturnOutcome() const;

private:
    Interface::SysMod::Command::ATARequest& caller_;
};

}  // namespace Operations
