#pragma once
// The controllers named by their subsystem id alone, whatever their chip:
// the rows the controller name maps are filled from, in fill order. A
// subsystem id in two rows takes the later row's name code; rows that share a
// name code share its family and OEM id.

#include <array>
#include <cstdint>

namespace Operations {

struct ControllerNameRow {
    uint32_t subsystemId;  // subsystem vendor id * 65536 + subsystem id
    const char* nameCode;
    const char* firmwareFamily;
    const char* oemId;
};

extern const std::array<ControllerNameRow, 132> ControllerNameRows;

}  // namespace Operations
