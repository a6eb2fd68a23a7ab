#pragma once
// External controller discovery. On an array controller it publishes the
// RAID controllers of external storage arrays that the controller reports
// among its physical devices, each identified by the controller's identify
// data for its device number and by its own device identification page. An
// external controller whose identify data cannot be read is left out and the
// walk goes on; the visit then answers the first such failure.

#include <string>

#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class DiscoverExternalArrayController : public Schema::VisitorArrayController, public DiscoverOperation {
public:
    DiscoverExternalArrayController();
    ~DiscoverExternalArrayController() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    std::string GetName() const override;
};

}  // namespace Operations
