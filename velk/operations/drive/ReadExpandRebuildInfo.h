#pragma once
// Reports, on demand, how far a logical drive has come in a rebuild, an
// expansion or an encryption change: the blocks still to do and the percent
// done, on the drive and on the result. The controller is always asked; its
// status read never comes from the read cache. Offered only on drives whose
// last read reported blocks left to rebuild or expand.

#include <string>

#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/LogicalDrive.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class ReadExpandRebuildInfo : public Schema::VisitorLogicalDrive, public Core::DeviceOperation {
public:
    ReadExpandRebuildInfo();
    ~ReadExpandRebuildInfo() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& drive) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    // Allowed on a drive with a status, its block counts and blocks left to
    // rebuild or expand.
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
