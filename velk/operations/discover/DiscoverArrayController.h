#pragma once
// Controller discovery on the root: every RAID adapter the system lists
// whose PCI identifiers name a controller that discovery admits becomes an
// array controller, identified with IDENTIFY CONTROLLER and, where offered,
// the feature pages, or a failed controller when it cannot be talked to.
// Adapters are taken in the order of their location texts.

#include <string>

#include "velk/core/OperationReturn.h"
#include "velk/operations/discover/AdapterAddressFields.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class DiscoverArrayController : public AdapterDiscovery, public Schema::VisitorModRoot {
public:
    DiscoverArrayController();
    ~DiscoverArrayController() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ModRoot& root) override;
    std::string GetName() const override;

private:
    // Publishes the controller or failed controller of one adapter, or
    // nothing when no table names it or discovery does not admit it.
    static void DiscoverController(Schema::ModRoot& root, const std::string& address);
};

}  // namespace Operations
