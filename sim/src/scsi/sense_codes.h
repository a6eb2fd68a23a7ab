// The sense conditions the simulated logical units report.
#pragma once

#include <optional>

#include "sim/scsi.h"

namespace sim::scsi::sense {

// constexpr, so the named conditions below are built at compile time; fields not set here keep
// their default member values.
constexpr Sense condition(uint8_t key, uint8_t asc, uint8_t ascq) {
    Sense s;
    s.key = key;
    s.asc = asc;
    s.ascq = ascq;
    return s;
}

inline constexpr Sense kNoSense = condition(SenseKey::kNoSense, 0, 0);
inline constexpr Sense kParameterListLengthError = condition(kIllegalRequest, 0x1A, 0x00);
inline constexpr Sense kInvalidOperationCode = condition(kIllegalRequest, 0x20, 0x00);
inline constexpr Sense kLbaOutOfRange = condition(kIllegalRequest, 0x21, 0x00);
inline constexpr Sense kInvalidFieldInCdb = condition(kIllegalRequest, 0x24, 0x00);
inline constexpr Sense kLogicalUnitNotSupported = condition(kIllegalRequest, 0x25, 0x00);
inline constexpr Sense kInvalidFieldInParameterList = condition(kIllegalRequest, 0x26, 0x00);
inline constexpr Sense kCommandSequenceError = condition(kIllegalRequest, 0x2C, 0x00);
inline constexpr Sense kSavingParametersNotSupported = condition(kIllegalRequest, 0x39, 0x00);
inline constexpr Sense kInitializingCommandRequired = condition(kNotReady, 0x04, 0x02);
inline constexpr Sense kAtaPassThroughInformation = condition(kRecoveredError, 0x00, 0x1D);
// precedence compares only the ASC, so any ASC 0x29 condition ranks as a reset and clears pending
// attentions.
inline constexpr Sense kPowerOnReset = condition(kUnitAttention, 0x29, 0x00);

// INVALID FIELD IN CDB pointing at a byte (and its highest offending bit).
inline Sense invalidFieldInCdb(uint16_t byte, std::optional<uint8_t> bit = std::nullopt) {
    // Copies the plain condition so the shared constant stays without a pointer.
    Sense s = kInvalidFieldInCdb;
    // The first field marks a CDB field at `byte`, with a bit only when one is passed; for
    // example, invalidFieldInCdb(2, 5) points at byte 2 bit 5.
    s.field = FieldPointer{true, byte, bit};
    return s;
}

} // namespace sim::scsi::sense
