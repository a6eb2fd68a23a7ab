#pragma once
// Remote volume discovery. On an array controller it publishes the logical
// devices of external arrays that the controller presents, in the order the
// controller reports them, each with its unique identifier, volume number
// and enclosure box index. Sends no command of its own: the controller's
// logical devices come from the system layer.

#include <string>

#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class DiscoverRemoteVolumes : public Schema::VisitorArrayController, public DiscoverOperation {
public:
    DiscoverRemoteVolumes();
    ~DiscoverRemoteVolumes() override;

    using Core::DeviceOperation::visit;
    // Always a success.
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    std::string GetName() const override;
};

}  // namespace Operations
