#pragma once
// The PCI identifiers of an adapter, read from its hardware id.

#include "velk/system/DeviceAddress.h"

#include <string>

namespace Core::SysMod {

// A hardware id "PCI\VEN_vvvv&DEV_dddd&SUBSYS_ssssuuuu..." gives field 0
// "VVVVDDDD" and field 1 "UUUUSSSS" (subsystem vendor, then subsystem id,
// upper-case hex). Another id gives "00000000" in both for the service
// "ATAPI" (an IDE channel) and false for any other service.
bool ParseHardwareIds(const std::string& hardwareId, const std::string& service, DeviceAddress& fields);

}  // namespace Core::SysMod
