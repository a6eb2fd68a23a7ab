#pragma once
// Links a mirror group to the physical drives it lists: the group keeps
// "ASSOCIATION_DATA_DRIVE" with them as members; the drives keep no link back.

#include <string>

#include "velk/core/DeviceAssociationOperation.h"
#include "velk/core/OperationReturn.h"

namespace Operations {

class AssociationMirrorGroupPhysicalDrive : public Core::DeviceAssociationOperation {
public:
    AssociationMirrorGroupPhysicalDrive();
    ~AssociationMirrorGroupPhysicalDrive() override;

    Core::OperationReturn visit(Core::Device& device) override;
    std::string GetName() const override;
};

}  // namespace Operations
