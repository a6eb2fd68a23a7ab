#pragma once
// Resets an array controller. Offered on every array controller; the run
// reports success whatever the controller answered.

#include <string>

#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class WriteSoftResetArrayController : public Schema::VisitorArrayController, public Core::DeviceOperation {
public:
    WriteSoftResetArrayController();
    ~WriteSoftResetArrayController() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    std::string GetName() const override;
    int GetKind() const override;
};

}  // namespace Operations
