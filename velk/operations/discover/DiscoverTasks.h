#pragma once
// Task discovery on an array controller: the controller's background
// surface scan as a task child named "SurfaceScan", running while the
// surface status reports scan activity, stopped otherwise, and without a
// status when the surface status cannot be read. The task is published in
// every case; the operation itself never fails.

#include <string>

#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

class BMICDevice;

namespace Operations {

class DiscoverTasks : public Schema::VisitorArrayController, public DiscoverOperation {
public:
    DiscoverTasks();
    ~DiscoverTasks() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    std::string GetName() const override;

    // Publishes the surface-scan task to the controller, its status read
    // through the controller's BMIC side.
    static void DiscoverSurfaceScanTask(Core::Device& controller, BMICDevice& bmic, const std::string& address);
};

}  // namespace Operations
