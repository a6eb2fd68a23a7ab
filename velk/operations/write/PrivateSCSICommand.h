#pragma once
// A SCSI command around a caller's raw SCSI request record. It always
// reaches the device (no read-cache lookup, no reply kept), sends the record
// as it stands with the sense buffer of the send, whose sense then reaches
// the caller's buffer.

#include "velk/commands/SCSIRequest.h"
#include "velk/commands/ScsiCommand.h"

namespace Operations {

class PrivateSCSICommand : public ScsiCommand {
public:
    explicit PrivateSCSICommand(Interface::SysMod::Command::SCSIRequest& caller);

    bool Execute(SCSIDevice& device) override;

    // The statuses of the execution into the caller's record, and for a read
    // the data bytes it moved as the record's data length.
    void ReturnStatus() const;

private:
    Interface::SysMod::Command::SCSIRequest& caller_;
};

}  // namespace Operations
