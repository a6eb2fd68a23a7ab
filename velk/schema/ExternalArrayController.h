#pragma once
// The RAID controller of an external storage array, seen through the array
// controller above it. Controller commands go up to that array controller;
// SCSI commands go out with the external controller's own address.

#include <cstdint>
#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/core/OperationReturn.h"
#include "velk/system/BMICForwardDevice.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace Schema {

class ExternalArrayController
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      ExternalArrayController>,
      public BMICForwardDevice,
      public ConcreteSCSIDevice,
      public DeviceOperationRegistry<ExternalArrayController> {
public:
    explicit ExternalArrayController(const std::string& address);
    ExternalArrayController(const ExternalArrayController& other);
    ~ExternalArrayController() override;

    // The device number of the address (field 19).
    uint16_t GetDeviceNumber() const;

    // Another external controller whose address names the same device.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // The controller's id, ",EAC:" and the device number; without parent or
    // controller, the id it last carried.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;
};

}  // namespace Schema
