#include "velk/commands/DriveLocationHint.h"

#include "velk/core/Device.h"
#include "velk/operations/identity/LocationHintController.h"
#include "velk/schema/SchemaAttributes.h"

std::string GetPhysicalDriveLocationHint(Common::shared_ptr<Core::Device> controller, Core::Device& drive)
{
    std::string hint = ATTR_VALUE_LOCATION_HINT_NONE;
    if (!controller || controller->GetAttributeText(ATTR_NAME_CONTROLLER_NAME) != Operations::LocationHintControllerName) {
        return hint;
    }
    if (!drive.HasAttribute(ATTR_NAME_BOX) || !drive.HasAttribute(ATTR_NAME_BAY) ||
        drive.GetAttributeText(ATTR_NAME_BOX) != "0") {
        return hint;
    }
    const std::string bay = drive.GetAttributeText(ATTR_NAME_BAY);
    if (bay == "6") {
        hint = ATTR_VALUE_LOCATION_HINT_FARTHEST_FROM_MEMORY;
    } else if (bay == "7") {
        hint = ATTR_VALUE_LOCATION_HINT_CLOSEST_TO_MEMORY;
    }
    return hint;
}
