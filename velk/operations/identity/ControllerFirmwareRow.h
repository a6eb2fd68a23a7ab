#pragma once
// One row of a rule that admits an operation only on controllers whose
// firmware has reached a minimum: it matches a controller by its name code
// (ATTR_NAME_CONTROLLER_NAME) or, when no name is given, by its firmware
// family (ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY), and names the lowest firmware
// version it admits, or none when any version will do.

namespace Operations {

struct ControllerFirmwareRow {
    const char* controllerName;  // null: the row matches by family
    const char* family;
    bool anyVersion;
    float minimumVersion;
};

}  // namespace Operations
