#pragma once
// Where the SES firmware flash and the enclosure-processor reset may run:
// behind an array controller whose status allows flashing and whose
// firmware a list of controller rows admits; the flash also behind a CSMI
// host bus adapter.

#include <span>

#include "velk/core/Device.h"
#include "velk/core/Filter.h"
#include "velk/core/SharedPtr.h"
#include "velk/operations/identity/ControllerFirmwareRow.h"

namespace Operations {

class WriteFlashSESFirmwareFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

// The controller of an enclosure processor is a host bus adapter.
bool IsHostBusAdapter(const Core::Device& controller);

// Leaves the result alone when the rows admit the firmware of the array
// controller at or below `controller` (the controller itself first); else
// makes it unavailable: ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE,
// or ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE when there is no array
// controller there.
void ApplyControllerFirmwareRows(const Common::shared_ptr<Core::Device>& controller,
                                 std::span<const ControllerFirmwareRow> rows, Core::FilterReturn& result);

}  // namespace Operations
