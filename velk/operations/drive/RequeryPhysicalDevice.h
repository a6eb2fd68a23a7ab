#pragma once
// Asks a RAID controller to query one of its devices again (a physical drive,
// an enclosure processor or an expander), or all of them when performed on
// the controller itself, with one PERFORM DEVICE MANAGEMENT request. Performed
// on demand only, where the controller declares the requery command.

#include <string>

#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class RequeryPhysicalDevice : public Schema::VisitorArrayController,
                              public Schema::VisitorSEP,
                              public Schema::VisitorExpander,
                              public Schema::VisitorPhysicalDrive,
                              public Core::DeviceOperation {
public:
    RequeryPhysicalDevice();
    ~RequeryPhysicalDevice() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    Core::OperationReturn visit(Schema::SEP& sep) override;
    Core::OperationReturn visit(Schema::Expander& expander) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& drive) override;
    std::string GetName() const override;
    int GetKind() const override;

    // Sends the requery of the device number (-1: every device) through the
    // device's BMIC side; a device without one sends nothing. The result
    // carries a failed send's status.
    static Core::OperationReturn SendRequery(Common::shared_ptr<Core::Device> device, int deviceNumber);

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
