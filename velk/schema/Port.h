#pragma once
// One port of an array controller, known by its number (counted from 0 in
// the order the port discovery finds them).

#include <cstdint>
#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/system/BMICForwardDevice.h"

namespace Schema {

class Port : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, Port>,
             public BMICForwardDevice,
             public DeviceOperationRegistry<Port> {
public:
    // The controller's address is taken and not kept.
    Port(const std::string& controllerAddress, uint16_t portNumber);
    Port(const Port& other);
    ~Port() override;

    // The same port number.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // "xxx" without parent, else the array controller's id, ",Port:" and the number.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

private:
    uint16_t portNumber_;
};

}  // namespace Schema
