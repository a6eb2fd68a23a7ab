#pragma once
// Reads the 256 bytes of the NVRAM at an I2C id (ATTR_NAME_BMIC_I2C_ID) of
// an array controller into a file it creates (ATTR_NAME_OUTPUT_FILE_NAME).
// A file that cannot be created or written whole fails the operation with
// the error number (ATTR_NAME_OPERATION_FAILURE_REASON_ERRNO). Offers the
// ids whose NVRAM the controller's buses report; refused on firmware older
// than 0.02.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class ReadNVRAM : public Schema::VisitorArrayController, public Core::DeviceOperation, public Core::CapabilityPublisher {
public:
    ReadNVRAM();
    ~ReadNVRAM() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
