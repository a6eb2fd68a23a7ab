#pragma once
// Attribute values of a controller's background tasks.

#include "velk/core/AttributeConstants.h"

VELK_TEXT_CONSTANT(ATTR_VALUE_TASK_TYPE_SURFACE_SCAN)
VELK_TEXT_CONSTANT(ATTR_VALUE_TASK_STATUS_RUNNING)
VELK_TEXT_CONSTANT(ATTR_VALUE_TASK_STATUS_STOPPED)
