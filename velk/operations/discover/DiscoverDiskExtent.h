#pragma once
// Disk extent discovery on a storage volume: one disk extent per partition
// of the volume's disk, in the order the disk's layout lists them, with its
// number, offset, size and mount point ("Offline" for none) and, on a GPT
// disk, the partition's own and type GUIDs. A disk without partitions, or
// whose layout cannot be read, gives none.

#include <string>

#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class DiscoverDiskExtent : public Schema::VisitorStorageVolume, public DiscoverOperation {
public:
    DiscoverDiskExtent();
    ~DiscoverDiskExtent() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::StorageVolume& volume) override;
    std::string GetName() const override;
};

}  // namespace Operations
