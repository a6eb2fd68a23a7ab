#pragma once
// The devices behind a controller or CSMI adapter as device addresses: the
// physical devices by kind code, the logical devices by number, and the
// addresses made without asking the device.

#include <cstdint>
#include <string>

#include "velk/core/List.h"
#include "velk/core/Map.h"
#include "velk/system/DiscoveryCount.h"

// CISS discovery for an "ARRAY_CONTROLLER", CSMI discovery for any other
// kind; empties the map first and answers the number of devices found.
Core::SysMod::DiscoveryCount DiscoverUnmaskedPhysicalDevices(
    const std::string& controllerAddress, Common::map<unsigned short, Common::list<std::string>>& devicesByKind);
// Incomplete when the adapter's node does not open, or a phy information,
// INQUIRY or SMP request of the walk fails, is refused or is answered short.
Core::SysMod::DiscoveryCount DiscoverCSMIPhysicalDevices(
    const std::string& adapterAddress, Common::map<unsigned short, Common::list<std::string>>& devicesByKind);

namespace Core::SysMod {

// Incomplete, with no device, when a report request fails or is refused;
// incomplete, with what the report gave, when one is answered short.
DiscoveryCount DiscoverCISSPhysicalDevices(const std::string& controllerAddress,
                                           Common::map<unsigned short, Common::list<std::string>>& devicesByKind);
// Empties both outputs; external logical devices go to the list, local ones
// into the map by logical drive number. Answers the number of report
// entries; incomplete, with none, when a report request fails or is refused,
// and with what the report gave when one is answered short.
DiscoveryCount DiscoverCISSLogicalDevices(const std::string& controllerAddress,
                                          Common::list<std::string>& externalDevices,
                                          Common::map<unsigned short, std::string>& logicalDrives);
// 1 when an address for the number was added, 0 when the map had one.
int MakeBMICLogicalDriveAddress(const std::string& controllerAddress, unsigned short number,
                                Common::map<unsigned short, std::string>& logicalDrives);
// The placeholder (protocol 9) address of a device number behind an array
// controller; false, nothing added, for any other kind.
bool MakeControllerDeviceAddress(const std::string& controllerAddress, unsigned short number,
                                 Common::list<std::string>& addresses);

}  // namespace Core::SysMod
