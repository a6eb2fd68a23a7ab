#pragma once
// Where the enclosure-processor flash may run: on a processor that its
// product's tables let flash, or on an array controller or host bus adapter
// with at least one such processor below it; behind an array controller
// that is OK and unlocked and whose firmware is recent enough for enclosure
// flashing, or behind a CSMI host bus adapter. The first check that fails
// gives the reason.

#include "velk/core/Filter.h"

namespace Operations {

class WriteFlashSEPFirmwareFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

}  // namespace Operations
