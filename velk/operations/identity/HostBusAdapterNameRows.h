#pragma once
// The host bus adapters named by their subsystem id: the display name and the
// name code of each, keyed by the decimal text of subsystem vendor id * 65536
// + subsystem id.

#include <array>

#include "velk/core/AttributeConstants.h"

VELK_TEXT_CONSTANT(ATTR_VALUE_HBA_NAME_01)
VELK_TEXT_CONSTANT(ATTR_VALUE_HBA_NAME_02)
VELK_TEXT_CONSTANT(ATTR_VALUE_HBA_NAME_03)
VELK_TEXT_CONSTANT(ATTR_VALUE_HBA_NAME_04)
VELK_TEXT_CONSTANT(ATTR_VALUE_HBA_NAME_05)

namespace Operations {

struct HostBusAdapterNameRow {
    const char* subsystemId;
    const char* displayName;
    const char* nameCode;  // an ATTR_VALUE_HBA_NAME_* text
};

extern const std::array<HostBusAdapterNameRow, 5> HostBusAdapterNameRows;

}  // namespace Operations
