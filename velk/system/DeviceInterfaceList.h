#pragma once
// Device interfaces and device ids from the configuration manager.

#include "platform/config_manager.h"

#include <string>
#include <vector>

namespace Core::SysMod {

// The paths of the present interfaces of a class, in the order the
// configuration manager lists them. False when either request fails.
bool ListDeviceInterfaces(const GUID& interfaceClass, std::vector<std::u16string>& paths);

// A property of a device interface as UTF-8 text (a string list gives its
// first string); empty on any failure.
std::string GetInterfaceProperty(const std::u16string& path, const DEVPROPKEY& key);

// The device-instance id of a node; false when it cannot be read.
bool GetDeviceId(DEVINST node, std::string& id);

}  // namespace Core::SysMod
