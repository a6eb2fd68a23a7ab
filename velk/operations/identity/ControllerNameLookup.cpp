#include "velk/operations/identity/ControllerNameLookup.h"

#include "velk/core/AttributeConstants.h"
#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/identity/ControllerIdentityTable.h"
#include "velk/operations/identity/ControllerNameMaps.h"

#include <cstdint>

namespace Operations {

namespace {

constexpr int DiscoveryMask = 0x08;

uint32_t parseIdentifier(const std::string& text)
{
    return static_cast<uint32_t>(Common::StringToInt32(text));
}

}  // namespace

std::string LookupControllerName(const std::string& subsystemId, const std::string& deviceId)
{
    if (subsystemId.empty() && deviceId.empty() && ControllerNameMapsBuilt()) {
        return std::string();
    }
    if (!ControllerNameMapsBuilt()) {
        BuildControllerNameMaps();
    }
    const uint32_t deviceNumber = parseIdentifier(deviceId);
    const uint32_t subsystemNumber = parseIdentifier(subsystemId);

    std::string name;
    if (FindStaticControllerName(subsystemId, deviceId, name)) {
        return name;
    }
    const ControllerNameMap& names = SubsystemIdNames();
    const auto found = names.find(subsystemId);
    if (found != names.end()) {
        name = found->second;
        Common::DebugLogMasked(DiscoveryMask,
                               "Controller (%s) with DeviceID/SSdeviceID: 0x%08x/0x%08x not found in static table.",
                               name.c_str(), deviceNumber, subsystemNumber);
    } else if (GenericControllerSwitch != 0) {
        name = ATTR_VALUE_CONTROLLER_NAME_GENERIC;
    }
    return name;
}

bool FindStaticControllerName(const std::string& subsystemId, const std::string& deviceId, std::string& nameCode)
{
    if (subsystemId.empty()) {
        return false;
    }
    const uint32_t device = parseIdentifier(deviceId);
    const uint32_t subsystem = parseIdentifier(subsystemId);
    const uint16_t vendorId = static_cast<uint16_t>(device >> 16);
    const uint16_t deviceId16 = static_cast<uint16_t>(device);
    const uint16_t subsystemVendorId = static_cast<uint16_t>(subsystem >> 16);
    const uint16_t subsystemDeviceId = static_cast<uint16_t>(subsystem);
    for (const ControllerIdentityRecord* row = ControllerIdentityTable; row->vendorId != 0; ++row) {
        if (row->vendorId == vendorId && row->deviceId == deviceId16 && row->subsystemVendorId == subsystemVendorId &&
            (row->anySubsystemDevice == 1 || row->subsystemDeviceId == subsystemDeviceId)) {
            nameCode = row->nameCode;
            return true;
        }
    }
    return false;
}

}  // namespace Operations
