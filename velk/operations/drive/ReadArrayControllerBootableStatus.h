#pragma once
// Whether a RAID controller is the one the platform boots from: looked up by
// its slot and PCI subsystem id in the platform's boot controller table.
// Offered only where the platform keeps such a table and the controller's
// slot, subsystem id and cabinet are known.

#include <string>

#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class ReadArrayControllerBootableStatus : public Schema::VisitorArrayController, public Core::DeviceOperation {
public:
    ReadArrayControllerBootableStatus();
    ~ReadArrayControllerBootableStatus() override;

    using Core::DeviceOperation::visit;
    // Publishes ATTR_NAME_IS_BOOT_CONTROLLER; always succeeds.
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
