#pragma once
// Links an array and the physical drives its drive maps name, both ways:
// "ASSOCIATION_DATA_DRIVE", "ASSOCIATION_SPARE_DRIVE" and
// "ASSOCIATION_TRANSIENT_DATA_DRIVE", each made only when a first member is
// found.

#include <string>

#include "velk/core/DeviceAssociationOperation.h"
#include "velk/core/OperationReturn.h"

namespace Operations {

class AssociationArrayPhysicalDrive : public Core::DeviceAssociationOperation {
public:
    AssociationArrayPhysicalDrive();
    ~AssociationArrayPhysicalDrive() override;

    Core::OperationReturn visit(Core::Device& device) override;
    std::string GetName() const override;
};

}  // namespace Operations
