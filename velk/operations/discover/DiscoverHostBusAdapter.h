#pragma once
// Host bus adapter discovery on the root: every CSMI host bus adapter, NVMe
// device and other host bus adapter the system lists, in that order, becomes
// a host bus adapter child when its address carries a PCI location, named
// from its subsystem id where the adapter tables know it.

#include <string>

#include "velk/core/OperationReturn.h"
#include "velk/operations/discover/AdapterAddressFields.h"
#include "velk/schema/Visitors.h"

namespace Schema {
class HostBusAdapter;
}

namespace Operations {

class DiscoverHostBusAdapter : public Schema::VisitorModRoot, public AdapterDiscovery {
public:
    DiscoverHostBusAdapter();
    ~DiscoverHostBusAdapter() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ModRoot& root) override;
    std::string GetName() const override;

    // Publishes the adapter's initial attributes from its address; true when
    // the address carries a 10-character PCI location.
    static bool PublishAdapterAttributes(Schema::HostBusAdapter& adapter, const std::string& address);
    // The adapter's name code, by its published subsystem id; nothing when
    // the table does not hold it.
    static void PublishHbaName(Schema::HostBusAdapter& adapter);
    // The display name of the adapter's published subsystem id, "Host Bus
    // Adapter" when the table does not hold it.
    static std::string GetHbaDisplayName(Schema::HostBusAdapter& adapter);
};

}  // namespace Operations
