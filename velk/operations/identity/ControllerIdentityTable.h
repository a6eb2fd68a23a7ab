#pragma once
// The built-in table that names a RAID controller by its PCI identifiers,
// with its firmware family and OEM id. The rows are ordered: a lookup stops
// at the first row that matches. A row whose vendor id is 0 ends the table.

#include <cstdint>
#include <string>

namespace Operations {

struct ControllerIdentityRecord {
    uint16_t vendorId;
    uint16_t subsystemVendorId;
    uint16_t deviceId;
    uint16_t subsystemDeviceId;
    uint16_t reserved;            // 7 in every row; no lookup reads it
    uint8_t anySubsystemDevice;   // 1: the subsystem device id is not compared
    std::string nameCode;         // an ATTR_VALUE_CONTROLLER_NAME_* text
    std::string firmwareFamily;   // an ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_* text
    std::string oemId;            // an ATTR_VALUE_CONTROLLER_OEM_ID_* text

    ~ControllerIdentityRecord();
};

using ControllerIdentity = ControllerIdentityRecord;

// The rows, the end row last.
extern const ControllerIdentityRecord ControllerIdentityTable[];

// The PCI subsystem identifier (address field 1: subsystem vendor, then
// subsystem device, 8 upper-case hex digits) of the external array products
// whose logical-device identifiers are reported with the byte order reversed
// inside each group of four bytes: the subsystem-id row of
// ATTR_VALUE_CONTROLLER_NAME_SAS_01.
inline constexpr const char* ReversedIdentifierSubsystem = "E0B1FFA0";

}  // namespace Operations
