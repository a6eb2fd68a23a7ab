#pragma once
// Storage volume discovery on an array controller or host bus adapter: one
// storage volume per disk the operating system shows below the adapter, in
// the order the system lists them, with its access name, disk id, bus type,
// in-use state and the geometry the disk reports. Sends no controller
// command; a disk whose geometry cannot be read is published without it.

#include <string>

#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class DiscoverStorageVolume : public Schema::VisitorArrayController,
                              public Schema::VisitorHostBusAdapter,
                              public DiscoverOperation {
public:
    DiscoverStorageVolume();
    ~DiscoverStorageVolume() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    Core::OperationReturn visit(Schema::HostBusAdapter& adapter) override;
    std::string GetName() const override;

private:
    // The volumes of the disks below the adapter of that address.
    Core::OperationReturn PublishVolumes(Core::Device& adapter, const std::string& adapterAddress) const;
};

}  // namespace Operations
