#pragma once
// The disks the system lists under an adapter, listed once per
// re-enumeration: the drive discovery and the volume discovery of the same
// run walk the first list read whole, so the run scans each adapter once and
// the machine's volumes, which a scan sets to be read again, are read once
// after the last scan. After a disk that was not read whole the next call
// lists again, as does every call outside a re-enumeration.

#include <string>

#include "velk/core/DeviceOperation.h"
#include "velk/core/List.h"

namespace Operations {

Common::list<std::string> AdapterDisks(const Core::DeviceOperation& operation, const std::string& adapterAddress);

}  // namespace Operations
