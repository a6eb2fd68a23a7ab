#pragma once
// Whether the library may ask a storage driver to rescan its bus: two
// process-wide flags, both on at load, set together on the root device from
// ATTR_NAME_BUS_RESCAN_TYPE and kept until the next accepted value.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class WriteBusRescanType : public Schema::VisitorModRoot,
                           public Core::DeviceOperation,
                           public Core::CapabilityPublisher {
public:
    WriteBusRescanType();
    ~WriteBusRescanType() override;

    // Bus rescans at all.
    static bool AreBusScansAllowed();
    // Bus rescans while a controller is being read during discovery.
    static bool AreDiscoveryBusScansAllowed();

    using Core::DeviceOperation::visit;
    // A missing argument changes nothing; an unknown value (compared whole and
    // case-sensitively) is refused and leaves the flags; both write the flags'
    // state to the debug log except when the argument is missing.
    Core::OperationReturn visit(Schema::ModRoot& root) override;
    // The three values, ALL_ENABLED the default, the one matching the flags current.
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;
};

}  // namespace Operations
