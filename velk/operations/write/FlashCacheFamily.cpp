#include "velk/operations/write/FlashCacheFamily.h"

#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

bool IsFlashCacheFamily(const Core::Device& controller)
{
    return controller.HasAttributeValue(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUINDOR) ||
           controller.HasAttributeValue(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE);
}

}  // namespace Operations
