#pragma once
// Which drives a RAID controller is blinking the identification LEDs of, how
// long the blink was asked to last and how long it has run, read from the
// controller's maintenance record into the operation's result. Nothing is
// published on the controller; performed on demand only.

#include <string>

#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class ReadDeviceLEDInfo : public Schema::VisitorArrayController, public Core::DeviceOperation {
public:
    ReadDeviceLEDInfo();
    ~ReadDeviceLEDInfo() override;

    using Core::DeviceOperation::visit;
    // ATTR_NAME_STATUS and, when the record was read and its per-drive array
    // lies inside it, the requested and elapsed durations, the number of
    // drives identifying and their device numbers.
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    std::string GetName() const override;
    int GetKind() const override;
};

}  // namespace Operations
