#include "velk/operations/controller/PowerModeValue.h"

#include "velk/schema/SchemaAttributes.h"

namespace Operations {

std::string GetPowerModeValue(int mode)
{
    std::string text;
    switch (mode) {
    case 0:
        text = ATTR_VALUE_POWER_MODE_INVALID;
        break;
    case 1:
        text = ATTR_VALUE_POWER_MODE_LOW;
        break;
    case 2:
        text = ATTR_VALUE_POWER_MODE_LOW_AUTOMATED;
        break;
    case 4:
        text = ATTR_VALUE_POWER_MODE_PERFORMANT;
        break;
    default:
        break;
    }
    return text;
}

}  // namespace Operations
