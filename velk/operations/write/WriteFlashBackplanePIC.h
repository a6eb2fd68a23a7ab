#pragma once
// Writes a firmware image from the caller's memory (ATTR_NAME_BUFFER_ADDRESS,
// ATTR_NAME_BUFFER_SIZE, 0 to 65535 bytes) to the PIC of a drive backplane:
// the whole image in one command to the array controller above the storage
// enclosure, which names the backplane by its box index. Offered on
// enclosures that report a backplane PIC; performed on demand only.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class WriteFlashBackplanePIC : public Schema::VisitorStorageEnclosure,
                               public Core::DeviceOperation,
                               public Core::CapabilityPublisher {
public:
    WriteFlashBackplanePIC();
    ~WriteFlashBackplanePIC() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::StorageEnclosure& enclosure) override;
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
