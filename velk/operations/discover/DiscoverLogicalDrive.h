#pragma once
// Logical drive discovery on an array: one logical drive per entry that
// array discovery gave the array. When the re-enumeration started at this
// array, the logical drives come instead from the array's logical-drive map,
// their addresses looked up at the controller afresh. Sends no command.

#include <string>

#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class DiscoverLogicalDrive : public Schema::VisitorArray, public DiscoverOperation {
public:
    DiscoverLogicalDrive();
    ~DiscoverLogicalDrive() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& array) override;
    std::string GetName() const override;

private:
    // Whether this re-enumeration was started at the array.
    bool StartedAt(Schema::Array& array) const;
};

}  // namespace Operations
