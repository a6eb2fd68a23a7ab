#pragma once
// Drive cage discovery on a storage enclosure: for each bus position at
// which the controller reported the enclosure, in the order the enclosure
// keeps them, reads the controller's bus parameters for that position and
// publishes one drive cage with its connector name, the map of the
// controller's physical drives in it, its identity texts and its number of
// bays. A position the controller does not answer yields no cage and no
// failure. Sends only SENSE BUS PARAMETERS.

#include <string>

#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class DiscoverDriveCage : public Schema::VisitorStorageEnclosure, public DiscoverOperation {
public:
    DiscoverDriveCage();
    ~DiscoverDriveCage() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::StorageEnclosure& enclosure) override;
    std::string GetName() const override;
};

}  // namespace Operations
