#pragma once
// The device address: the text that names every device the system layer can
// reach (an adapter, a disk, a drive, an expander, an enclosure processor, a
// logical drive behind a controller). It is 28 fields joined by "\r\n";
// discovery writes it, devices keep it as an opaque text and every transport
// parses a fresh copy to learn which node to open and which protocol and
// address lead to the device behind it.
//
// Protocol addresses (fields 21 and 24) take the forms
//   "CISS:" + 16 hex digits     the 8-byte LUN address ("CISS:" alone: none)
//   "BMIC:" + decimal number    a logical drive reached with controller commands
//   "CSMI:" + phy ":" + 16 hex  a device behind a CSMI adapter, by SAS address
//   "SCSI:" + path:target:lun   a device on a SCSI bus
//
// Numbers in the texts are read like every decimal of the library: leading
// blanks and a sign, digits up to the first other character, no overflow
// check. Malformed numbers and addresses with another prefix give 0 or an
// empty text, never an error.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Core::SysMod {

constexpr std::size_t DeviceAddressFieldCount = 28;

// The parsed fields, numbered as below.
using DeviceAddress = std::array<std::string, DeviceAddressFieldCount>;

enum DeviceAddressField : std::size_t {
    FieldPciIds = 0,               // vendor and device, 8 hex digits
    FieldPciSubsystemIds = 1,      // subsystem vendor and subsystem, 8 hex digits
    FieldReserved2 = 2,
    FieldBaseId = 3,               // the adapter's device-instance id, or a disk's own id
    FieldNodePath = 4,             // the path opened, optionally ending ":CSMIDEVID:" + number
    FieldLocation = 5,             // slot or position, "UNKNOWN" when not known
    FieldSerialNumber = 6,
    FieldFirmwareRevision = 7,     // major.minor-build.release
    FieldBiosRevision = 8,         // major.minor-build.release
    FieldStatus = 9,               // "OK", "FAILED[:reason]", "OFFLINE", "POWEROFF", "UNKNOWN", "BAD_DRIVER"
    FieldReserved10 = 10,
    FieldDriverService = 11,       // upper case
    FieldDriverName = 12,
    FieldDriverVersion = 13,
    FieldControllerMode = 14,      // "NO" or "YES:ENABLED"
    FieldPciLocation = 15,         // bus, device, function
    FieldPhysicalDrivePath = 16,   // "\\.\PhysicalDriveN" of a disk
    FieldDescription = 17,
    FieldUniqueId = 18,            // upper-case hex digits
    FieldDeviceNumber = 19,        // decimal, read as 16 bits
    FieldProtocol = 20,            // decimal protocol number
    FieldProtocolAddress = 21,
    FieldBusType = 22,             // "ATA", "SCSI", "SCSIPT", "RAID", "NVME", "OTHER"
    FieldKind = 23,                // "PHYSICAL_DRIVE", "EXPANDER", "SEP", ...
    FieldParentProtocolAddress = 24,
    FieldModel = 25,               // vendor padded to 8 characters, then product
    FieldInUse = 26,               // "YES" or "UNKNOWN"
    FieldIdeChannel = 27,          // "Channel ..."
};

// Protocol numbers (field 20): the path a transport takes to the device.
enum Protocol : uint16_t {
    ProtocolCISS = 0,      // controller pass-through to a RAID controller
    ProtocolCISSPQI = 1,   // routed like ProtocolCISS
    ProtocolSIS = 2,       // controller reached through the AACAPI interface
    ProtocolCSMI = 3,      // CSMI host bus adapter
    ProtocolCSMIPQI = 4,   // CSMI pass-through to a controller run by a PQI driver
    ProtocolSCSI = 5,      // plain SCSI pass-through to a disk node
    ProtocolUnknown = 6,
    ProtocolESXnXQSA = 7,  // another platform's driver
    ProtocolESXnPQI = 8,   // another platform's driver
    ProtocolNone = 9,      // no path to the device
};

// Kind codes of field 23.
enum DeviceKindCode : uint8_t {
    KindPhysicalDrive = 0,
    KindTapeDrive = 1,
    KindExpander = 5,
    KindSEP = 6,
    KindOther = 8,
};

// Splits the text at each "\r\n" into fields 0, 1, ...; fields the text does
// not reach stay empty. What follows the 27th separator stays in field 27 as
// it is, so no text loses a character.
void ParseDeviceAddress(const std::string& text, DeviceAddress& fields);
// The fields joined by "\r\n": always 27 separators.
std::string FormatDeviceAddress(const DeviceAddress& fields);

// One field of the text, as ParseDeviceAddress gives it.
std::string GetAddressField(const std::string& address, DeviceAddressField index);

// Two addresses name the same device when their base ids (field 3) and
// protocol addresses (field 21) are equal; no other field counts.
bool IsSameDevice(const std::string& first, const std::string& second);

// Field 3: the key of the adapter's command read cache.
std::string GetAddressField3(const std::string& address);
uint16_t GetDeviceNumber(const std::string& address);
// Field 23 compared exactly; anything unknown (empty included) is KindOther.
uint8_t GetDeviceKindCode(const std::string& address);
// Of a "CISS:" protocol address: byte 2 of the 8 bytes for a logical device
// ("EXTERNAL_LOGICAL_DEVICE", "LOCAL_LOGICAL_DEVICE"), byte 3 without its
// two high bits for anything else. 0 for any other protocol address.
uint8_t GetLogicalDeviceNumber(const std::string& address);

// The phy number of a "CSMI:" protocol address (field 21) or parent protocol
// address (field 24); 0 without a ':' after it.
uint8_t GetCSMIPortNumber(const std::string& address);
uint8_t GetParentCSMIPortNumber(const std::string& address);
// The part of a "CSMI:" parent protocol address after its phy number.
std::string GetParentCSMIAddress(const std::string& address);

// The address part of field 21: after the phy number of a "CSMI:" address,
// after the prefix of a "CISS:" one, else empty.
std::string GetProtocolAddressTail(const std::string& address);
// That tail as 8 bytes, two hex digits each; bytes it does not give are 0.
void GetProtocolAddressBytes(const std::string& address, uint8_t* bytes);

// An expander reached through an AACAPI adapter.
bool IsExpanderAddress(const std::string& address);

// Reads "SCSI:path:target:lun" into three 8-bit numbers. Without the first
// ':' after the prefix nothing is written; without the second only the path.
void ParseSCSIAddress(const std::string& protocolAddress, uint8_t& path, uint8_t& target, uint8_t& lun);

}  // namespace Core::SysMod
