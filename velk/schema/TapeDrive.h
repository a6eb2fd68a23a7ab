#pragma once
// A tape drive attached to a controller: SCSI commands go to its own device
// node, controller commands up to the controller above it. It is known by
// the controller's device number, in the numbering of physical drives.

#include <cstdint>
#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/system/BMICForwardDevice.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace Schema {

class TapeDrive : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, TapeDrive>,
                  public BMICForwardDevice,
                  public ConcreteSCSIDevice,
                  public DeviceOperationRegistry<TapeDrive> {
public:
    TapeDrive(const std::string& address, uint16_t deviceNumber);
    TapeDrive(const TapeDrive& other);
    ~TapeDrive() override;

    // The same device number, whatever the addresses.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // The controller's id, ",TD:" and the device number.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

    uint16_t GetDeviceNumber() const;

private:
    uint16_t deviceNumber_;
};

}  // namespace Schema
