#include "velk/operations/identity/SepControllerFirmwareRows.h"

#include "velk/core/AttributeConstants.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

const std::array<ControllerFirmwareRow, 9> SepControllerFirmwareRows = {{
    {ATTR_VALUE_CONTROLLER_NAME_PELVANE_01, nullptr, false, 1.72f},
    {nullptr, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MARROWEN, false, 1.94f},
    {nullptr, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OCLANTH, false, 1.54f},
    {ATTR_VALUE_CONTROLLER_NAME_PELVANE_02, nullptr, false, 2.49f},
    {nullptr, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK, false, 1.54f},
    {nullptr, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, false, 0.02f},
    {nullptr, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL, false, 0.01f},
    {nullptr, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, true, 0.0f},
    {nullptr, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE, true, 0.0f},
}};

}  // namespace Operations
