#pragma once
// Sends a controller (BMIC) command object the caller prepared
// (ATTR_NAME_BMIC_COMMAND) to an array controller; a failed send's statuses
// go on the result, the reply and completion status stay in the object.

#include <string>

#include "velk/core/Device.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

class ReadBMICCommand : public Core::DeviceOperation {
public:
    ReadBMICCommand();
    ~ReadBMICCommand() override;

    Core::OperationReturn visit(Core::Device& device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
