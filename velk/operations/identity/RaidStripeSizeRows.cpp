#include "velk/operations/identity/RaidStripeSizeRows.h"

#include <iterator>

#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

const RaidStripeSizeRow RaidStripeSizeRows[] = {
    {ATTR_VALUE_CONTROLLER_NAME_USTRILA, {}, "256", "256", "256", "128", "32", "32", "32", true, false},
    {nullptr,
     {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUINDOR, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE},
     "512", "512", "512", "128", "128", "32", "32", true, false},
    {nullptr, {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OCLANTH}, "512", "512", "512", "512", "512", "512", "512", true,
     false},
    {nullptr,
     {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL,
      ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE},
     "512", "512", "512", "512", "512", "512", "512", true, true},
    {nullptr,
     {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MARROWEN, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK,
      ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_WEMBRIN},
     "256", "256", "256", "128", "32", "32", "32", true, false},
    // One model of another family shares the row above.
    {ATTR_VALUE_CONTROLLER_NAME_SAS_01, {}, "256", "256", "256", "128", "32", "32", "32", true, false},
    {nullptr, {}, "256", "256", "256", "32", "32", "32", "32", false, false},
};

const std::size_t RaidStripeSizeRowCount = std::size(RaidStripeSizeRows);

}  // namespace Operations
