#pragma once
// Where a blink can be performed: below a RAID controller that lights drive
// LEDs in its current and coming mode, and, on a controller mixing RAID and
// HBA ports, not for a device on an HBA-mode port. Each refusal carries its
// reason and a comment.

#include "velk/core/Device.h"
#include "velk/core/Filter.h"
#include "velk/core/FilterReturn.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

class WriteDeviceBlinkFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

// Flags of a blink's controller.
bool HasHbaModeLedSupport(Core::Device& controller);
bool IsMixedMode(Core::Device& controller);

// Whether the device is associated with a port in HBA mode.
bool HangsOnHbaModePort(Core::Device& device);

}  // namespace Operations
