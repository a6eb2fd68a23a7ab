#pragma once
// Sends a raw ATA request record (ATTR_NAME_ATA_REQUEST) or, when none is
// given, an ATA command object (ATTR_NAME_ATA_COMMAND) to a SATA drive and
// publishes the eleven registers it returned (ATTR_NAME_ATA_RESULT_REGISTERS).
// A raw record gets back the statuses, registers and sense response code,
// with the caller's time-out governing the send.

#include <string>

#include "velk/core/Device.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

class SendATACommand : public Core::DeviceOperation {
public:
    SendATACommand();
    ~SendATACommand() override;

    Core::OperationReturn visit(Core::Device& device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
