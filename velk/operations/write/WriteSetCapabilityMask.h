#pragma once
// Sets the capability-mask switches (CapabilityMaskSwitches.h) on the root
// device: one argument entry per switch to change, applied in order, so the
// last entry of a name wins.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/Filter.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class WriteSetCapabilityMask : public Schema::VisitorModRoot,
                               public Core::DeviceOperation,
                               public Core::CapabilityPublisher {
public:
    WriteSetCapabilityMask();
    ~WriteSetCapabilityMask() override;

    using Core::DeviceOperation::visit;
    // An entry naming a switch sets it by its enable or disable value and is
    // ignored with any other value. An entry of another action code than 8 or
    // of an unknown name ends the run as ATTR_VALUE_STATUS_ARGUMENT_INVALID
    // (without an argument name); the entries before it have taken effect.
    Core::OperationReturn visit(Schema::ModRoot& root) override;
    // One class per switch in table order, its enable value first; the marks
    // show each switch's published default and its state now.
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
