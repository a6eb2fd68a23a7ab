#pragma once
// A SAS expander that a controller reaches: SCSI and SMP commands go to its
// own device node, controller commands up to the controller above it.

#include <cstdint>
#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/system/BMICForwardDevice.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace Schema {

class Expander : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, Expander>,
                 public BMICForwardDevice,
                 public ConcreteSCSIDevice,
                 public DeviceOperationRegistry<Expander> {
public:
    explicit Expander(const std::string& address);
    Expander(const Expander& other);
    ~Expander() override;

    // The addresses name the same device.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // The controller's id, ",E:" and the device number.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

    // Field 19 of the address, read on every call.
    uint16_t GetDeviceNumber();
};

}  // namespace Schema
