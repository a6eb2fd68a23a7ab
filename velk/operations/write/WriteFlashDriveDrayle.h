#pragma once
// Writes a new carrier image into the Drayle carrier of a physical drive:
// the image from the caller's memory (ATTR_NAME_BUFFER_ADDRESS,
// ATTR_NAME_BUFFER_SIZE, 1 to 65535 bytes) in one command to the drive's
// array controller, which names the drive by its device number. Offered
// below controllers of the two families with carrier flash, when the
// carrier authenticated itself.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class WriteFlashDriveDrayle : public Schema::VisitorPhysicalDrive,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteFlashDriveDrayle();
    ~WriteFlashDriveDrayle() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::PhysicalDrive& drive) override;
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
