#pragma once
// Downloads a firmware image from the caller's memory (ATTR_NAME_BUFFER_ADDRESS,
// ATTR_NAME_BUFFER_SIZE) to a tape drive below an array controller with
// WRITE BUFFER through the tape drive's SCSI route, and activates it. The
// mode (ATTR_NAME_SCSI_WRITE_BUFFER_MODE) is 4 or 5 for one command over the
// whole image, 6, 7 (the default) or 14 for pieces of the transfer size
// (32768 bytes unless given), or 239: 14, then, when that succeeded, 15.
// Every command carries the buffer id (ATTR_NAME_SCSI_WRITE_BUFFER_ID, 0
// unless given), and the statuses of each are written to the flashing log.
// Offered while the controller is OK and not locked.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class WriteFlashTapeDrive : public Schema::VisitorTapeDrive,
                            public Core::DeviceOperation,
                            public Core::CapabilityPublisher {
public:
    WriteFlashTapeDrive();
    ~WriteFlashTapeDrive() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::TapeDrive& tape) override;
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
