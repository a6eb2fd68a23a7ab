#pragma once
// Parity group discovery on a logical drive: one group per parity group of
// RAID 50 and 60 and of the triple-mirror RAID 10, one per mirrored pair of
// RAID 10, each published as a numbered child of the logical drive. The
// grouping comes from MIRROR DRIVE PAIR INFO; a drive whose grouping cannot
// be read gets no group, and the visit still succeeds.

#include <string>

#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class DiscoverParityGroup : public Schema::VisitorLogicalDrive, public DiscoverOperation {
public:
    DiscoverParityGroup();
    ~DiscoverParityGroup() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& logicalDrive) override;
    std::string GetName() const override;
};

}  // namespace Operations
