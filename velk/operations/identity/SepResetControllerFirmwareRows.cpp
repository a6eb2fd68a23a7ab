#include "velk/operations/identity/SepResetControllerFirmwareRows.h"

#include "velk/core/AttributeConstants.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

const std::array<ControllerFirmwareRow, 18> SepResetControllerFirmwareRows = {{
    {ATTR_VALUE_CONTROLLER_NAME_MARROWEN_01, nullptr, false, 1.94f},
    {ATTR_VALUE_CONTROLLER_NAME_MARROWEN_02, nullptr, false, 1.94f},
    {ATTR_VALUE_CONTROLLER_NAME_MARROWEN_03, nullptr, false, 1.94f},
    {ATTR_VALUE_CONTROLLER_NAME_MARROWEN_04, nullptr, false, 1.94f},
    {ATTR_VALUE_CONTROLLER_NAME_MARROWEN_05, nullptr, false, 1.94f},
    {ATTR_VALUE_CONTROLLER_NAME_PELVANE_01, nullptr, false, 1.72f},
    {ATTR_VALUE_CONTROLLER_NAME_OCLANTH_01, nullptr, false, 1.54f},
    {ATTR_VALUE_CONTROLLER_NAME_OCLANTH_02, nullptr, false, 1.54f},
    {ATTR_VALUE_CONTROLLER_NAME_OCLANTH_03, nullptr, false, 1.54f},
    {ATTR_VALUE_CONTROLLER_NAME_OCLANTH_04, nullptr, false, 1.54f},
    {ATTR_VALUE_CONTROLLER_NAME_OCLANTH_05, nullptr, false, 1.54f},
    {ATTR_VALUE_CONTROLLER_NAME_OCLANTH_06, nullptr, false, 1.54f},
    {ATTR_VALUE_CONTROLLER_NAME_PELVANE_02, nullptr, false, 2.49f},
    {nullptr, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK, false, 1.54f},
    {nullptr, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, false, 0.02f},
    {nullptr, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL, false, 0.01f},
    {nullptr, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, true, 0.0f},
    {nullptr, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE, true, 0.0f},
}};

}  // namespace Operations
