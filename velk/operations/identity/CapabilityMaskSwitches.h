#pragma once
// The capability-mask switches: process-wide one-byte truth values, each
// addressed by an attribute name and switched on by its enable value and off
// by its disable value. A switch keeps its load value until it is written;
// its readers look at it when they run.

#include <array>
#include <cstdint>

namespace Operations {

struct CapabilityMaskSwitch {
    const char* attributeName;
    const char* enableValue;
    const char* disableValue;
    uint8_t* state;                // 1 on, 0 off
    bool publishedDefaultEnabled;  // the default a capability description shows
};

// A controller no table names is named ATTR_VALUE_CONTROLLER_NAME_GENERIC.
// Off at load.
extern uint8_t GenericControllerSwitch;

// Sanitize support is reported, and the drive sanitize reader may ask drives
// directly. On at load.
extern uint8_t SanitizeSupportSwitch;

// Together with the sanitize-support switch, the drive sanitize reader asks
// drives behind controllers of the firmware families that allow it directly.
// On at load.
extern uint8_t DirectAccessSanitizeSupportSwitch;

// The switches in the order their attribute names are compared.
extern const std::array<CapabilityMaskSwitch, 3> CapabilityMaskSwitches;

}  // namespace Operations
