#pragma once
// Links an array controller to its unassigned physical drives: the controller
// keeps "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE" with them as members. It does
// not run while the controller's status is not OK.

#include <string>

#include "velk/core/DeviceAssociationOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/Filter.h"

namespace Operations {

class AssociationArrayControllerPhysicalDrive : public Core::DeviceAssociationOperation {
public:
    AssociationArrayControllerPhysicalDrive();
    ~AssociationArrayControllerPhysicalDrive() override;

    Core::OperationReturn visit(Core::Device& device) override;
    std::string GetName() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
