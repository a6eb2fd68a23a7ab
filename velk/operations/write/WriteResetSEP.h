#pragma once
// Makes one enclosure processor take its pending firmware and restart: a
// WRITE BUFFER activation (mode 15) without data, nothing more. Offered
// where the processor's product is activated that way and its firmware
// has reached the product's minimum, behind a controller whose firmware
// allows it.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class WriteResetSEP : public Schema::VisitorSEP, public Core::DeviceOperation, public Core::CapabilityPublisher {
public:
    WriteResetSEP();
    ~WriteResetSEP() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::SEP& sep) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
