/*
 * Sends physical-device discovery for one controller address to the CISS path or the CSMI path,
 * chosen by the address's kind.
 */
#include "velk/system/ControllerDeviceDiscovery.h"

#include "velk/core/DebugLog.h"
#include "velk/system/DeviceAddress.h"

Core::SysMod::DiscoveryCount DiscoverUnmaskedPhysicalDevices(
    const std::string& controllerAddress, Common::map<unsigned short, Common::list<std::string>>& devicesByKind)
{
    using namespace Core::SysMod;
    // Cleared first, so entries from a previous call never mix with this one's.
    devicesByKind.clear();
    Common::DebugLogMasked(0x08, "Entered DiscoverUnmaskedPhysicalDevices");
    DeviceAddress fields;
    ParseDeviceAddress(controllerAddress, fields);
    // ParseDeviceAddress's result is not checked. Any kind other than ARRAY_CONTROLLER, including
    // an empty one from an unparsed address, takes the CSMI path.
    const DiscoveryCount found = fields[FieldKind] == "ARRAY_CONTROLLER"
                                     ? DiscoverCISSPhysicalDevices(controllerAddress, devicesByKind)
                                     : DiscoverCSMIPhysicalDevices(controllerAddress, devicesByKind);
    Common::DebugLogMasked(0x08, "DiscoverUnmaskedPhysicalDevices discovered %d devices", found.found);
    return found;
}
