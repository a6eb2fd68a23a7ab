#pragma once
// The storage driver services the adapter scan knows, by upper-case service
// name, with the adapter type each gives. Built on first use; never changed.

#include "velk/core/Map.h"
#include "velk/system/StorageAdapterType.h"

#include <string>

namespace Core::SysMod {

using DriverServiceMap = Common::map<std::string, Interface::SysMod::Discovery::EnStorageAdapterType>;

const DriverServiceMap& GetDriverServiceTable();

}  // namespace Core::SysMod
