#pragma once
// A machine with one simulated RAID controller of chosen settings, and the
// address that reaches it through the controller pass-through.

#include <memory>
#include <string>

#include "sim/adapter_drivers.h"
#include "sim/ciss_controller.h"
#include "system/cached_controller.h"
#include "velk/system/CommandCache.h"

namespace schematest {

// Replaces the machine by one with the controller; answers its address.
inline std::string MachineWithController(const sim::CissControllerSettings& settings) {
    plat::test::resetMachine();
    Core::SysMod::SetCommandCacheEnabled(false);
    auto storage = sim::storage();
    auto adapter = storage->addAdapter("ctrl0", {0xE0A1, 0x0C10, 0xE0B1, 0x0101}, "xqcisss3");
    sim::attachDriver(adapter, std::make_shared<sim::CissController>("ctrl0", settings));
    storage->addObject("\\\\.\\Scsi1:", adapter);
    return systemtest::cached::device(systemtest::cached::kController);
}

}  // namespace schematest
