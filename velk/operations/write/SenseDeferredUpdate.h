#pragma once
// Reads the status of a physical drive's deferred update from its array
// controller: the controller's 156-byte status record, copied as it comes
// into the caller's buffer (ATTR_NAME_BUFFER_ADDRESS, ATTR_NAME_BUFFER_SIZE,
// which must be 156). The buffer is written only after the controller
// answered. Performed on demand only.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/Filter.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

// Deferred updates of a drive: offered while the drive's array controller
// allows a flash and its deferred-update format version takes the drive's
// interface (SAS drives only, SAS and SATA drives, or, under another version,
// every drive). A drive without an array controller is not applicable.
class SenseDeferredUpdateFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class SenseDeferredUpdate : public Schema::VisitorPhysicalDrive,
                            public Core::DeviceOperation,
                            public Core::CapabilityPublisher {
public:
    static constexpr int kStatusRecordSize = 156;

    SenseDeferredUpdate();
    ~SenseDeferredUpdate() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::PhysicalDrive& drive) override;
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
