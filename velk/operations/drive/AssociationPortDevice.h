#pragma once
// Links a port of an array controller and the physical drives attached to
// it, both ways ("ASSOCIATION_PORT_DEVICE"). On a controller that supports
// the mixed HBA mode the controller tells, drive by drive, which port
// connections a drive uses; on the others a drive names its port itself.

#include <string>

#include "velk/core/DeviceAssociationOperation.h"
#include "velk/core/OperationReturn.h"

namespace Operations {

class AssociationPortDevice : public Core::DeviceAssociationOperation {
public:
    AssociationPortDevice();
    ~AssociationPortDevice() override;

    Core::OperationReturn visit(Core::Device& device) override;
    std::string GetName() const override;
};

// A physical drive attached to the port: in mixed mode one whose identify
// data lists the port's connection number among its four connections (a
// drive whose identify data cannot be read is attached to no port); else
// one whose port text is the port's name.
class PortDevicePredicate : public Core::DeviceAssociationOperation::AssociationPredicate {
public:
    PortDevicePredicate(const std::string& name, std::int32_t directions,
                        Common::shared_ptr<Core::Device> controller);
    ~PortDevicePredicate() override;

    bool Matches(Common::shared_ptr<Core::Device> device, Common::shared_ptr<Core::Device> candidate) override;

private:
    bool UsesConnection(const Core::Device& drive, uint8_t connection);

    Common::shared_ptr<Core::Device> controller_;
    bool mixedMode_;
};

}  // namespace Operations
