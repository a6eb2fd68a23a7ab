#pragma once
// Mirror group discovery on a logical drive of a mirrored RAID level: the
// drives and their mirror partners make two groups (RAID 1 and 10), a
// triple mirror three, each published as a numbered child of the logical
// drive. The grouping comes from MIRROR DRIVE PAIR INFO; a drive whose
// grouping cannot be read or does not add up gets no group, and the visit
// still succeeds.

#include <string>

#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class DiscoverMirrorGroup : public Schema::VisitorLogicalDrive, public DiscoverOperation {
public:
    DiscoverMirrorGroup();
    ~DiscoverMirrorGroup() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& logicalDrive) override;
    std::string GetName() const override;
};

}  // namespace Operations
