#include "velk/operations/write/ControllerFirmwareRule.h"

#include <string>

#include "velk/core/Device.h"
#include "velk/operations/FindArrayControllerBelow.h"
#include "velk/operations/write/LeadingDecimalNumber.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

bool MatchesControllerFirmwareRows(Core::Device& controller, std::span<const ControllerFirmwareRow> rows)
{
    const bool hasVersion = controller.HasAttribute(ATTR_NAME_FIRMWARE_VERSION);
    const float version = hasVersion ? LeadingDecimalNumber(controller.GetAttributeText(ATTR_NAME_FIRMWARE_VERSION))
                                     : 0.0f;
    const std::string name = hasVersion ? controller.GetAttributeText(ATTR_NAME_CONTROLLER_NAME) : std::string();
    const std::string family = controller.GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY);
    for (const ControllerFirmwareRow& row : rows) {
        const bool matches = row.controllerName != nullptr ? name == row.controllerName : family == row.family;
        if (matches && (row.anyVersion || version >= row.minimumVersion)) {
            return true;
        }
    }
    return false;
}

void ApplyControllerFirmwareRows(const Common::shared_ptr<Core::Device>& controller,
                                 std::span<const ControllerFirmwareRow> rows, Core::FilterReturn& result)
{
    const Common::shared_ptr<Core::Device> arrayController = FindArrayControllerBelow(controller);
    if (!arrayController) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    } else if (!MatchesControllerFirmwareRows(*arrayController, rows)) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE);
    }
}

}  // namespace Operations
