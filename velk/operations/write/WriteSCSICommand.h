#pragma once
// Sends a raw SCSI request record (ATTR_NAME_SCSI_REQUEST) or, when none is
// given, a SCSI command object (ATTR_NAME_SCSI_COMMAND) to a device with a
// SCSI transport. A raw record always reaches the device; its statuses and
// the sense returned come back into the caller's record and sense buffer.

#include <string>

#include "velk/core/Device.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

class WriteSCSICommand : public Core::DeviceOperation {
public:
    WriteSCSICommand();
    ~WriteSCSICommand() override;

    Core::OperationReturn visit(Core::Device& device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
