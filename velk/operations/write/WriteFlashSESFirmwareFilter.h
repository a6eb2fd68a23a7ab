#pragma once
// Where the SES firmware flash and the enclosure-processor reset may run:
// behind an array controller whose status allows flashing and whose
// firmware a list of controller rows admits; the flash also behind a CSMI
// host bus adapter.

#include "velk/core/Device.h"
#include "velk/core/Filter.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

class WriteFlashSESFirmwareFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

// The controller of an enclosure processor is a host bus adapter.
bool IsHostBusAdapter(const Core::Device& controller);

}  // namespace Operations
