#pragma once
// Writes new firmware into an array controller's flash-backed write cache
// module: the image from the caller's memory (ATTR_NAME_BUFFER_ADDRESS,
// ATTR_NAME_BUFFER_SIZE, 1 to 65535 bytes) in one command. Offered on the
// two firmware families with the module, when it is supported and installed.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class WriteFlashFBWC : public Schema::VisitorArrayController,
                       public Core::DeviceOperation,
                       public Core::CapabilityPublisher {
public:
    WriteFlashFBWC();
    ~WriteFlashFBWC() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
