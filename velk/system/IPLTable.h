#pragma once
// The platform's table of boot controllers (initial program load), read once
// per process through the platform's update-record provider, the first time
// it is asked for while the platform keeps one. Windows keeps no such table:
// the provider says so and returns no records.

#include "velk/core/Map.h"

#include <cstdint>
#include <string>

namespace Core::SysMod::IPLTable {

struct _IPL_TABLE_ENTRY {
    uint8_t bBus = 0;
    uint32_t dwIdentifier = 0;  // as the platform stores it: the controller's, byte-reversed
    std::string description;
    std::string location;
};

using IPLEntries = Common::map<unsigned long long, _IPL_TABLE_ENTRY>;

// Whether the platform keeps a boot controller table at all.
bool IsSupported();
// The controller of this bus and 32-bit identifier is the table's first entry.
bool IsBootController(uint8_t bus, uint32_t identifier);

}  // namespace Core::SysMod::IPLTable
