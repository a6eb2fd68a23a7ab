#include "velk/operations/identity/ControllerNameMaps.h"

#include "velk/core/AttributeConstants.h"
#include "velk/core/Conversions.h"
#include "velk/operations/identity/ControllerNameRows.h"

namespace Operations {

namespace {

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
