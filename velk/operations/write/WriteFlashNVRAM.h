#pragma once
// Writes an image from the caller's memory (ATTR_NAME_BUFFER_ADDRESS,
// ATTR_NAME_BUFFER_SIZE, at most 256 bytes) into the NVRAM at an I2C id
// (ATTR_NAME_BMIC_I2C_ID) of an array controller, reads it back and fails
// when the bytes read back differ from the image. Offers the ids whose
// NVRAM the controller's buses report; on the two families that always
// carry one, also id 8.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class WriteFlashNVRAM : public Schema::VisitorArrayController,
                        public Core::DeviceOperation,
                        public Core::CapabilityPublisher {
public:
    WriteFlashNVRAM();
    ~WriteFlashNVRAM() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
