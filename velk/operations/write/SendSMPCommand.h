#pragma once
// Sends a raw SMP request record (ATTR_NAME_SMP_REQUEST) or, when none is
// given, an SMP command object (ATTR_NAME_SMP_COMMAND) to an expander. A raw
// record gets back the response frame type, function, function result and
// fourth header byte.

#include <string>

#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class SendSMPCommand : public Schema::VisitorExpander, public Core::DeviceOperation {
public:
    SendSMPCommand();
    ~SendSMPCommand() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Expander& expander) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
