/*
 * Parses and formats the 28-field device address text, and reads single fields and the parts of
 * protocol addresses out of it. ParseDeviceAddress and FormatDeviceAddress split and join at the
 * same separator. GetAddressField walks the text to one field without building the whole array,
 * and most getters below build on it. Missing or malformed parts give 0, empty text or outputs
 * left unwritten, rather than an error.
 */
#include "velk/system/DeviceAddress.h"

#include "velk/core/Conversions.h"

#include <cstring>
#include <string_view>

namespace Core::SysMod {

namespace {

// Constants rather than strings: addresses are formatted and parsed from
// other files' static initialisers too, which may run before this file's.
constexpr std::string_view Separator = "\r\n";
constexpr std::string_view CISSPrefix = "CISS:";
constexpr std::string_view CSMIPrefix = "CSMI:";

bool startsWith(const std::string& text, std::string_view prefix)
{
    // The length passed to compare is clipped to the text, so a text shorter than the prefix
    // compares unequal instead of reading past its end.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A "CSMI:" address split at the first ':' after its prefix into the phy
// number and the address text; 0 and empty for any other form.
struct CSMIAddress {
    uint8_t phy = 0;
    std::string address;
};

CSMIAddress splitCSMIAddress(const std::string& text)
{
    CSMIAddress parts;
    if (!startsWith(text, CSMIPrefix)) {
        return parts;
    }
    // The search starts after the prefix so that the prefix's own ':' is skipped; for example,
    // "CSMI:2:0A0B" splits at index 6 into phy "2" and address "0A0B".
    const std::size_t colon = text.find(':', CSMIPrefix.size());
    if (colon == std::string::npos) {
        return parts;
    }
    parts.phy = Common::StringToUInt8(text.substr(CSMIPrefix.size(), colon - CSMIPrefix.size()));
    parts.address = text.substr(colon + 1);
    return parts;
}

// Two hex digits per byte into eight bytes, the ones the text does not give zero.
void hexToEightBytes(const std::string& hex, uint8_t* bytes)
{
    // Zeroing first means that any of the eight bytes HexStringToBuffer does not write stay 0.
    std::memset(bytes, 0, 8);
    Common::HexStringToBuffer(hex, bytes, 8);
}

}  // namespace

void ParseDeviceAddress(const std::string& text, DeviceAddress& fields)
{
    // Fields are cleared first so that a reused array keeps nothing from an earlier, longer
    // address.
    for (std::string& f : fields) {
        f.clear();
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < DeviceAddressFieldCount; ++i) {
        const std::size_t end = text.find(Separator, start);
        // The last field takes the rest of the text, separators included. For example, "a\r\nb"
        // gives field 0 "a", field 1 "b", and fields 2 to 27 empty.
        if (end == std::string::npos || i + 1 == DeviceAddressFieldCount) {
            fields[i] = text.substr(start);
            return;
        }
        fields[i] = text.substr(start, end - start);
        start = end + Separator.size();
    }
}

std::string FormatDeviceAddress(const DeviceAddress& fields)
{
    // The length is 27 separators plus the length of every field, so a single reservation covers
    // the whole text.
    std::size_t length = (DeviceAddressFieldCount - 1) * Separator.size();
    for (const std::string& f : fields) {
        length += f.size();
    }
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < DeviceAddressFieldCount; ++i) {
        if (i > 0) {
            text += Separator;
        }
        text += fields[i];
    }
    return text;
}

std::string GetAddressField(const std::string& address, DeviceAddressField index)
{
    std::size_t start = 0;
    // Skips `index` separators; a text with fewer separators has no such field, and the answer is
    // empty.
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t end = address.find(Separator, start);
        if (end == std::string::npos) {
            return std::string();
        }
        start = end + Separator.size();
    }
    // Field 27 runs to the end of the text, the same way ParseDeviceAddress reads it.
    if (index + 1 == DeviceAddressFieldCount) {
        return address.substr(start);
    }
    const std::size_t end = address.find(Separator, start);
    return address.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool IsSameDevice(const std::string& first, const std::string& second)
{
    return GetAddressField(first, FieldBaseId) == GetAddressField(second, FieldBaseId) &&
           GetAddressField(first, FieldProtocolAddress) == GetAddressField(second, FieldProtocolAddress);
}

std::string GetAddressField3(const std::string& address)
{
    return GetAddressField(address, FieldBaseId);
}

uint16_t GetDeviceNumber(const std::string& address)
{
    unsigned short number = 0;
    Common::StringToUInt16(number, GetAddressField(address, FieldDeviceNumber));
    return number;
}

uint8_t GetDeviceKindCode(const std::string& address)
{
    const std::string kind = GetAddressField(address, FieldKind);
    if (kind == "SEP") {
        return KindSEP;
    }
    if (kind == "EXPANDER") {
        return KindExpander;
    }
    if (kind == "PHYSICAL_DRIVE") {
        return KindPhysicalDrive;
    }
    if (kind == "TAPE_DRIVE") {
        return KindTapeDrive;
    }
    return KindOther;
}

uint8_t GetLogicalDeviceNumber(const std::string& address)
{
    DeviceAddress fields;
    ParseDeviceAddress(address, fields);
    const std::string& protocolAddress = fields[FieldProtocolAddress];
    // Only a CISS LUN address carries a logical device number.
    if (!startsWith(protocolAddress, CISSPrefix)) {
        return 0;
    }
    uint8_t bytes[8];
    hexToEightBytes(protocolAddress.substr(CISSPrefix.size()), bytes);
    const std::string& kind = fields[FieldKind];
    if (kind == "EXTERNAL_LOGICAL_DEVICE" || kind == "LOCAL_LOGICAL_DEVICE") {
        // For example, "CISS:0000050000000000" gives byte 2, 0x05, for a logical device.
        return bytes[2];
    }
    // For other kinds this is the low 6 bits of byte 3; for example, byte 3 of 0xC7 gives 0x07.
    return bytes[3] & 0x3F;
}

uint8_t GetCSMIPortNumber(const std::string& address)
{
    return splitCSMIAddress(GetAddressField(address, FieldProtocolAddress)).phy;
}

uint8_t GetParentCSMIPortNumber(const std::string& address)
{
    return splitCSMIAddress(GetAddressField(address, FieldParentProtocolAddress)).phy;
}

std::string GetParentCSMIAddress(const std::string& address)
{
    return splitCSMIAddress(GetAddressField(address, FieldParentProtocolAddress)).address;
}

std::string GetProtocolAddressTail(const std::string& address)
{
    const std::string protocolAddress = GetAddressField(address, FieldProtocolAddress);
    // The two prefixes cannot both match, so the order only decides which split runs.
    if (startsWith(protocolAddress, CSMIPrefix)) {
        return splitCSMIAddress(protocolAddress).address;
    }
    if (startsWith(protocolAddress, CISSPrefix)) {
        return protocolAddress.substr(CISSPrefix.size());
    }
    return std::string();
}

void GetProtocolAddressBytes(const std::string& address, uint8_t* bytes)
{
    hexToEightBytes(GetProtocolAddressTail(address), bytes);
}

bool IsExpanderAddress(const std::string& address)
{
    DeviceAddress fields;
    ParseDeviceAddress(address, fields);
    unsigned short protocol = 0;
    // The protocol field is decimal; 2 is ProtocolSIS, the AACAPI path.
    Common::StringToUInt16(protocol, fields[FieldProtocol]);
    return protocol == ProtocolSIS && fields[FieldKind] == "EXPANDER";
}

void ParseSCSIAddress(const std::string& protocolAddress, uint8_t& path, uint8_t& target, uint8_t& lun)
{
    // The prefix is skipped by its length without checking its letters, so any five characters are
    // accepted in its place.
    const std::size_t prefix = 5;  // "SCSI:"
    if (protocolAddress.size() < prefix) {
        return;
    }
    const std::string rest = protocolAddress.substr(prefix);
    const std::size_t first = rest.find(':');
    if (first == std::string::npos) {
        // Any output the text does not reach keeps the value the caller gave it.
        return;
    }
    path = Common::StringToUInt8(rest.substr(0, first));
    const std::string unit = rest.substr(first + 1);
    const std::size_t second = unit.find(':');
    if (second == std::string::npos) {
        return;
    }
    target = Common::StringToUInt8(unit.substr(0, second));
    // For example, "SCSI:1:4:0" gives path 1, target 4 and lun 0.
    lun = Common::StringToUInt8(unit.substr(second + 1));
}

}  // namespace Core::SysMod
