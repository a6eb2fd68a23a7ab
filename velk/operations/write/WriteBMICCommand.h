#pragma once
// Sends a controller (BMIC) command object (ATTR_NAME_BMIC_COMMAND) or, when
// none is given, a raw BMIC request record (ATTR_NAME_BMIC_REQUEST) to an
// array controller. A raw record is sent as it stands on every repeat; its
// statuses and the sense returned come back into the caller's record and
// sense buffer.

#include <string>

#include "velk/core/Device.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

class WriteBMICCommand : public Core::DeviceOperation {
public:
    WriteBMICCommand();
    ~WriteBMICCommand() override;

    Core::OperationReturn visit(Core::Device& device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
