#pragma once
// Writes an enclosure firmware image from the caller's memory into one
// enclosure processor by SCSI WRITE BUFFER, in the mode the caller names
// (ATTR_NAME_SCSI_WRITE_BUFFER_MODE): 1, 7 and 14 in chunks of
// ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE bytes (4096 by default), 5 whole, 15 an
// activation without data, 239 a mode-14 download activated when it went
// through. The image lies at ATTR_NAME_BUFFER_ADDRESS for
// ATTR_NAME_BUFFER_SIZE bytes and goes to the buffer of
// ATTR_NAME_SCSI_WRITE_BUFFER_ID (0 by default). After a successful flash
// behind an array controller the operation waits, up to a minute, until the
// processor answers there again. The result names the processor by its
// unique id.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class WriteFlashSESFirmware : public Schema::VisitorSEP,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteFlashSESFirmware();
    ~WriteFlashSESFirmware() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::SEP& sep) override;
    // The modes, each with the arguments it takes; the transfer and mode-5
    // sizes are bounded by what one request may carry to the processor.
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
