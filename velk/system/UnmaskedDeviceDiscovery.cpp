#include "velk/system/ControllerDeviceDiscovery.h"

#include "velk/core/DebugLog.h"
#include "velk/system/DeviceAddress.h"

int DiscoverUnmaskedPhysicalDevices(const std::string& controllerAddress,
                                    Common::map<unsigned short, Common::list<std::string>>& devicesByKind)
{
    using namespace Core::SysMod;
    devicesByKind.clear();
    Common::DebugLogMasked(0x08, "Entered DiscoverUnmaskedPhysicalDevices");
    DeviceAddress fields;
    ParseDeviceAddress(controllerAddress, fields);
    const int found = fields[FieldKind] == "ARRAY_CONTROLLER"
                          ? DiscoverCISSPhysicalDevices(controllerAddress, devicesByKind)
                          : DiscoverCSMIPhysicalDevices(controllerAddress, devicesByKind);
    Common::DebugLogMasked(0x08, "DiscoverUnmaskedPhysicalDevices discovered %d devices", found);
    return found;
}
