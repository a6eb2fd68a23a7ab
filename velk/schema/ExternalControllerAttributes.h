#pragma once
// Attribute names and values of the RAID controllers of external storage
// arrays seen through an array controller.

#include "velk/core/AttributeConstants.h"

VELK_TEXT_CONSTANT(ATTR_NAME_CONTROLLER_PORT)
VELK_TEXT_CONSTANT(ATTR_VALUE_CONTROLLER_PORT_UNKNOWN)
VELK_TEXT_CONSTANT(ATTR_NAME_ACTIVE_PORT)
VELK_TEXT_CONSTANT(ATTR_NAME_ENCLOSURE_ADDRESS)
VELK_TEXT_CONSTANT(ATTR_NAME_TBM_ADDRESS)
