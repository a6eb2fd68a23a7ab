#pragma once
// The capability-mask switches: process-wide one-byte truth values, each
// addressed by an attribute name and switched on by its enable value and off
// by its disable value. A switch keeps its load value until it is written;
// its readers look at it when they run.

#include <array>
#include <cstdint>
#include <string>

namespace Operations {

struct CapabilityMaskSwitch {
    const char* attributeName;
    const char* enableValue;
    const char* disableValue;
    uint8_t* state;                // 1 on, 0 off
    bool publishedDefaultEnabled;  // the default a capability description shows
};

// Each logical drive reports its six volume spare states. Off at load.
extern uint8_t ExperimentalSwitch;
// Set and reported only. Off at load.
extern uint8_t VmtSwitch;
// A controller no table names is named ATTR_VALUE_CONTROLLER_NAME_GENERIC.
// Off at load.
extern uint8_t GenericControllerSwitch;
// Set and reported only. Off at load.
extern uint8_t OfflineSwitch;
// Set and reported only. Off at load.
extern uint8_t TrellumDebugSwitch;
// Set and reported only. Off at load.
extern uint8_t TzrScriptingSwitch;
// Set and reported only. Off at load.
extern uint8_t TzrScriptingSplitJoinSwitch;
// An enclosure processor the flash table does not know is flashed with the
// table's generic row. On at load (its published default is off).
extern uint8_t AnySepFlashSwitch;
// Physical drives report what their reserved information sector says about
// the controller that created them. Off at load.
extern uint8_t ReadDriveControllerInfoSwitch;
// Set and reported only. On at load.
extern uint8_t EncryptionSupportSwitch;
// Controllers may report SSD caching support. On at load.
extern uint8_t BriscaSupportSwitch;
// Controllers without feature pages may report I/O bypass support from their
// identify data. On at load.
extern uint8_t FerrowSupportSwitch;
// Sanitize support is reported, and the drive sanitize reader may ask drives
// directly. On at load.
extern uint8_t SanitizeSupportSwitch;
// Together with the sanitize-support switch, the drive sanitize reader asks
// drives behind controllers of the firmware families that allow it directly.
// On at load.
extern uint8_t DirectAccessSanitizeSupportSwitch;
// Set and reported only. Off at load.
extern uint8_t DevelopmentMockInterfaceSwitch;
// Set and reported only. On at load.
extern uint8_t SsdFerrowDefaultSwitch;

// The switches in the order their attribute names are compared and described.
extern const std::array<CapabilityMaskSwitch, 16> CapabilityMaskSwitches;

// The first switch whose attribute name equals the text exactly; null when
// none does.
const CapabilityMaskSwitch* FindCapabilityMaskSwitch(const std::string& attributeName);

}  // namespace Operations
