#pragma once
// The display model of every controller name code the library knows. The
// generic SULVANE code has no model of its own: it maps to the empty text.

#include <array>

namespace Operations {

struct ControllerModelNameRow {
    const char* nameCode;
    const char* model;  // at most 45 characters
};

extern const std::array<ControllerModelNameRow, 84> ControllerModelNameRows;

}  // namespace Operations
