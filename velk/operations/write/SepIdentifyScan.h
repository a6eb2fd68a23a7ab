#pragma once
// The identify commands through which the enclosure-processor flash records
// a processor before it restarts and looks for it afterwards, sent through
// the processor's controller (an array controller, which takes BMIC
// commands).

#include <cstdint>
#include <functional>

#include "velk/core/SharedPtr.h"
#include "velk/operations/write/SepIdentifyFields.h"

namespace Core {
class Device;
}

namespace Operations {

// Sends identify physical drive for the device number through the
// controller and reads the reply's fields (those of a zeroed reply when the
// controller takes no BMIC commands). True when the command succeeded.
bool IdentifySep(const Common::shared_ptr<Core::Device>& controller, uint16_t number, SepIdentifyFields& fields);

// Lists the enclosure processors behind the controller afresh (the cached
// discovery of its adapter dropped first) and identifies them in list order
// until `matches` accepts a reply. An identify that fails ends the scan, and
// its reply is not offered. True when a reply was accepted.
bool FindSepAfresh(const Common::shared_ptr<Core::Device>& controller,
                   const std::function<bool(const SepIdentifyFields&)>& matches);

}  // namespace Operations
