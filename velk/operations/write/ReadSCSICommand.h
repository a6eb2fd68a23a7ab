#pragma once
// Sends a raw SCSI request record (ATTR_NAME_SCSI_REQUEST) or, when none is
// given, a SCSI command object (ATTR_NAME_SCSI_COMMAND) to a device with a
// SCSI transport, past the read cache. For a raw record the result carries
// its SCSI status and, after a non-zero one, the sense of a fresh REQUEST
// SENSE. Fails on a device without a SCSI transport.

#include <string>

#include "velk/core/Device.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

class ReadSCSICommand : public Core::DeviceOperation {
public:
    ReadSCSICommand();
    ~ReadSCSICommand() override;

    Core::OperationReturn visit(Core::Device& device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
