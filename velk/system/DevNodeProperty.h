#pragma once
// Text properties of a device node from the configuration manager.

#include "platform/config_manager.h"

#include <string>

namespace Core::SysMod {

// The property as UTF-8 text; a string list gives its first string. Any
// failure gives the empty text.
std::string GetDevNodeProperty(DEVINST node, const DEVPROPKEY& key);

}  // namespace Core::SysMod
