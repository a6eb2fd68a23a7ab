#pragma once
// A storage enclosure processor. SCSI and CSMI commands reach it at its own
// device node; controller commands go up to the controller above it. Its
// device number (field 19 of its address) is the controller's index of it.

#include <cstdint>
#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/system/BMICForwardDevice.h"
#include "velk/system/ConcreteCSMIDevice.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace Schema {

class SEP : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, SEP>,
            public BMICForwardDevice,
            public ConcreteSCSIDevice,
            public ConcreteCSMIDevice,
            public DeviceOperationRegistry<SEP> {
public:
    // A non-zero key flag ends the unique id in the key instead of the
    // device number: enclosure processors found through CSMI pass the tail
    // of their protocol address, those behind a controller (0, empty).
    SEP(const std::string& address, unsigned char keyFlag, const std::string& key);
    SEP(const SEP& other);
    ~SEP() override;

    // The addresses name the same device.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // The controller's id, ",S:" and the key or the device number.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

    // Read from the address on every call.
    uint16_t GetDeviceNumber();

private:
    unsigned char keyFlag_;
    std::string key_;
};

}  // namespace Schema
