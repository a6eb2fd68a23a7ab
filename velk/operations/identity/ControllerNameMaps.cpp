#include "velk/operations/identity/ControllerNameMaps.h"

#include "velk/core/AttributeConstants.h"
#include "velk/core/Conversions.h"

#include <array>
#include <cstdint>

namespace Operations {

namespace {

// A controller named by its subsystem id alone.
struct ControllerNameRow {
    uint32_t subsystemId;  // subsystem vendor id * 65536 + subsystem id
    const char* nameCode;
    const char* firmwareFamily;
    const char* oemId;
};

// No controller of the machines served so far is named this way.
constexpr std::array<ControllerNameRow, 0> ControllerNameRows{};

ControllerNameMap subsystemIdNames;
ControllerNameMap firmwareFamilyByName;
ControllerNameMap oemIdByName;
bool mapsBuilt = false;

}  // namespace

ControllerNameMap& SubsystemIdNames()
{
    return subsystemIdNames;
}

ControllerNameMap& FirmwareFamilyByName()
{
    return firmwareFamilyByName;
}

ControllerNameMap& OemIdByName()
{
    return oemIdByName;
}

bool ControllerNameMapsBuilt()
{
    return mapsBuilt;
}

void BuildControllerNameMaps()
{
    for (const ControllerNameRow& row : ControllerNameRows) {
        subsystemIdNames.insert({Common::NumberToString<unsigned int>(row.subsystemId), row.nameCode});
        firmwareFamilyByName[row.nameCode] = row.firmwareFamily;
        oemIdByName[row.nameCode] = row.oemId;
    }
    firmwareFamilyByName[ATTR_VALUE_CONTROLLER_NAME_GENERIC] = ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN;
    mapsBuilt = true;
}

}  // namespace Operations
