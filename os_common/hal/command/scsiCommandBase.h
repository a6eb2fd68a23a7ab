#pragma once

#include <cstdint>

#include "os_common/hal/command/scsiRequestSupport.h"
#include "velk/commands/ScsiCommand.h"

class SCSIDevice;

namespace hal {

// A library SCSI command built from a command descriptor, a direction and a
// buffer, with a 30-second time-out. A read names its reply's length field
// as the descriptor gives it, so that a reply cut short fails. A failed
// command is tried once more, unless the device rejected it as an invalid
// operation code or an invalid field in the CDB.
class ScsiCommandBase : public ScsiCommand, public SCSIRequestSupport {
public:
    ScsiCommandBase(const CDBInterface* descriptor, uint32_t direction, void* buffer, uint32_t length);
    ~ScsiCommandBase() override;

    // Fills the request from the descriptor and the buffer, keeping the sense
    // buffer it holds (the one a library send lends it), and sends it at most
    // twice, filled afresh each time; a failure stays readable in the
    // command's request.
    bool Execute(SCSIDevice& device) override;

private:
    bool rejectedAsIllegal() const;
};

// A command without data transfer.
class ScsiNoDataCommand : public ScsiCommandBase {
public:
    explicit ScsiNoDataCommand(const CDBInterface* descriptor) : ScsiCommandBase(descriptor, NoData, nullptr, 0) {}
};

// A command moving the descriptor's segment of the buffer in the direction
// given (DataIn or DataOut).
template <uint32_t Direction>
class ScsiDataCommand : public ScsiCommandBase {
public:
    static_assert(Direction == DataIn || Direction == DataOut, "a data command moves data in or out");

    ScsiDataCommand(const CDBInterface* descriptor, void* buffer, uint32_t length)
        : ScsiCommandBase(descriptor, Direction, buffer, length)
    {
    }
};

} // namespace hal
