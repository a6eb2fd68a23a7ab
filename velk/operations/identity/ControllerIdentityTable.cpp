#include "velk/operations/identity/ControllerIdentityTable.h"

#include "velk/core/AttributeConstants.h"

namespace Operations {

// The members go in reverse order: OEM id, firmware family, name code.
ControllerIdentityRecord::~ControllerIdentityRecord() = default;

// Chip vendors 0xE0A1 (the maker's controllers, on the maker's boards of
// subsystem vendor 0xE0B1). The first row alone names every board of its
// chip; the others name one board each.
const ControllerIdentityRecord ControllerIdentityTable[] = {
    {0xE0A1, 0xE0B1, 0x0C01, 0x0000, 7, 1, ATTR_VALUE_CONTROLLER_NAME_MODEL_0C01,
     ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, ATTR_VALUE_CONTROLLER_OEM_ID_XQN},
    // A board of the first row's chip: the first row answers for it. The same
    // board made by vendor 0xE0B2 is named by the next row, whose family and
    // OEM id give way to this row's.
    {0xE0A1, 0xE0B1, 0x0C01, 0x0002, 7, 0, ATTR_VALUE_CONTROLLER_NAME_MODEL_0C01_0002,
     ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, ATTR_VALUE_CONTROLLER_OEM_ID_XQN},
    {0xE0A1, 0xE0B2, 0x0C01, 0x0002, 7, 0, ATTR_VALUE_CONTROLLER_NAME_MODEL_0C01_0002,
     ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE, ATTR_VALUE_CONTROLLER_OEM_ID_PMC},
    {0xE0A1, 0xE0B1, 0x0C10, 0x0101, 7, 0, ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10,
     ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, ATTR_VALUE_CONTROLLER_OEM_ID_XQN},
    {0xE0A1, 0xE0B1, 0x0C20, 0x0201, 7, 0, ATTR_VALUE_CONTROLLER_NAME_MODEL_0C20,
     ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, ATTR_VALUE_CONTROLLER_OEM_ID_XQN},
    {0xE0A1, 0xE0B1, 0x0C30, 0x0301, 7, 0, ATTR_VALUE_CONTROLLER_NAME_MODEL_0C30,
     ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE, ATTR_VALUE_CONTROLLER_OEM_ID_XQN},
    {0xE0A1, 0xE0B1, 0x0C40, 0x0401, 7, 0, ATTR_VALUE_CONTROLLER_NAME_MODEL_0C40,
     ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE, ATTR_VALUE_CONTROLLER_OEM_ID_PMC},
    {0, 0, 0, 0, 0, 0, "", "", ""},
};

}  // namespace Operations
