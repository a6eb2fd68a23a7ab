#pragma once
// Downloads a firmware image from the caller's memory (ATTR_NAME_BUFFER_ADDRESS,
// ATTR_NAME_BUFFER_SIZE) to a physical drive below an array controller and
// activates it, through the drive's SCSI route: ATA DOWNLOAD MICROCODE carried
// in ATA PASS-THROUGH(16) when the caller names a subcommand
// (ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND: 3, 7, 14 or 239),
// else WRITE BUFFER (ATTR_NAME_SCSI_WRITE_BUFFER_MODE: 5, 7 by default, 14 or
// 239). 239 downloads with 14 and, when that succeeded, activates with 15.
// Chunked modes send pieces of the protocol's transfer size (32768 bytes
// unless given). Offered while the controller is OK and not locked.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class WriteFlashPhysicalDrive : public Schema::VisitorPhysicalDrive,
                                public Core::DeviceOperation,
                                public Core::CapabilityPublisher {
public:
    WriteFlashPhysicalDrive();
    ~WriteFlashPhysicalDrive() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::PhysicalDrive& drive) override;
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
