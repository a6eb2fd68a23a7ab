#pragma once
// Sets which controllers discovery takes: the mask type and the list of name
// codes that ControllerDiscoveryMask.h tests each controller against. Every
// run replaces both; devices already in the tree stay as they are.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class WriteAllowedControllerDiscovery : public Schema::VisitorModRoot,
                                        public Core::DeviceOperation,
                                        public Core::CapabilityPublisher {
public:
    WriteAllowedControllerDiscovery();
    ~WriteAllowedControllerDiscovery() override;

    using Core::DeviceOperation::visit;
    // The mask type from ATTR_NAME_MASK_TYPE, taken as it comes (absent: the
    // empty text, which admits no controller); the list from every
    // ATTR_NAME_CONTROLLER_NAME entry of action code 8. Always succeeds.
    Core::OperationReturn visit(Schema::ModRoot& root) override;
    // The two mask types, the current one marked; then one name-code instance
    // per subsystem-id map entry (marked when listed) and per identity-table
    // row, in that order.
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;
};

}  // namespace Operations
