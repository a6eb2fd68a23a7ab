/*
 * Lists the disk interfaces once and keys each path by its device-instance id in upper case; Find
 * upper-cases the id it is given, so it matches ignoring case, and it returns the path as UTF-8.
 */
#include "velk/system/DiskInterfaces.h"

#include "velk/core/Conversions.h"
#include "velk/system/DeviceInterfaceList.h"
#include "velk/system/WideText.h"

#include <vector>

namespace Core::SysMod {

DiskInterfaces::DiskInterfaces()
{
    std::vector<std::u16string> interfaces;
    if (!ListDeviceInterfaces(GUID_DEVINTERFACE_DISK, interfaces)) {
        // Without a list, every Find answers false.
        return;
    }
    for (std::u16string& interface : interfaces) {
        // An id listed twice keeps its first interface.
        pathsById_.emplace(Common::ToUpper(GetInterfaceProperty(interface, DEVPKEY_Device_InstanceId)),
                           std::move(interface));
    }
}

bool DiskInterfaces::Find(const std::string& deviceId, std::string& path) const
{
    const auto found = pathsById_.find(Common::ToUpper(deviceId));
    if (found == pathsById_.end()) {
        return false;
    }
    path = WideToUtf8(found->second.c_str());
    return true;
}

}  // namespace Core::SysMod
