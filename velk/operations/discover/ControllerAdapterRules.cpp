/*
 * Rules for reading a controller adapter's fields. They split the location text by its type
 * letter, order adapter addresses, build a key from the location and PCI data, format the firmware
 * version text, and map a failed controller's status to attributes. Each function works only on
 * the text or bytes it is given. On short or unknown input they return empty or default parts
 * rather than failing.
 */
#include "velk/operations/discover/ControllerAdapterRules.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <vector>

#include "velk/core/Conversions.h"
#include "velk/operations/discover/AdapterAddressFields.h"
#include "velk/operations/identity/ControllerFirmwareFamily.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/DeviceAddress.h"

namespace Operations {

namespace {

// Splits `rest` into at most `count` parts at colons, the last part taking
// everything after the last separator used.
std::vector<std::string> SplitParts(const std::string& rest, std::size_t count)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Stopping after count-1 separators leaves the tail whole. For example, "a:b:c" with count 2
    // gives "a" and "b:c", and text with no colon gives one part, the text itself.
    while (parts.size() + 1 < count) {
        const std::size_t colon = rest.find(':', start);
        if (colon == std::string::npos) {
            break;
        }
        parts.push_back(rest.substr(start, colon - start));
        start = colon + 1;
    }
    parts.push_back(rest.substr(start));
    return parts;
}

void Assign(const std::vector<std::string>& parts, std::initializer_list<std::string*> targets)
{
    std::size_t i = 0;
    for (std::string* target : targets) {
        // Targets beyond the parts found keep what they held, so a location with fewer parts
        // leaves those fields at their defaults.
        if (i < parts.size()) {
            *target = parts[i];
        }
        ++i;
    }
}

std::string SortText(const std::string& address)
{
    Core::SysMod::DeviceAddress fields;
    Core::SysMod::ParseDeviceAddress(address, fields);
    const std::string& location = fields[Core::SysMod::FieldLocation];
    // An unknown location sorts as slot 0.
    return location == "UNKNOWN" ? "S:0" : location;
}

struct StatusRow {
    const char* text;
    const char* status;
};

constexpr StatusRow kStatusRows[] = {
    {"FAILED_COMMUNICATION", ATTR_VALUE_STATUS_COMMUNICATION_FAILED},
    {"OFFLINE", ATTR_VALUE_STATUS_OFFLINE},
    {"POWEROFF", ATTR_VALUE_STATUS_POWEROFF},
    {"BAD_DRIVER", ATTR_VALUE_STATUS_SYS_PQI_DRIVER_CONFLICT},
    {"MISSING_NODE", ATTR_VALUE_STATUS_MISSING_NODE},
};

}  // namespace

ControllerLocation ParseControllerLocation(const std::string& location)
{
    ControllerLocation parts;
    const std::size_t colon = location.find(':');
    // Without a colon, or for "UNKNOWN", every field keeps its default. A type letter other than
    // S, T, M or C sets only the type.
    if (location == "UNKNOWN" || colon == std::string::npos) {
        return parts;
    }
    parts.type = location.substr(0, colon);
    const std::string rest = location.substr(colon + 1);
    if (parts.type == "S") {
        parts.slot = rest;
    } else if (parts.type == "T") {
        // For example, "T:2:5" gives blade slot "2" and slot "5".
        Assign(SplitParts(rest, 2), {&parts.bladeSlot, &parts.slot});
    } else if (parts.type == "M") {
        Assign(SplitParts(rest, 5), {&parts.rootPort, &parts.slot, &parts.cabinet, &parts.blade,
                                     &parts.mezzanineInfo});
    } else if (parts.type == "C") {
        Assign(SplitParts(rest, 6), {&parts.cabinet, &parts.cell, &parts.ioCabinet, &parts.ioBay,
                                     &parts.ioChassis, &parts.cellSlot});
    }
    return parts;
}

bool CompareAdapterLocation(const std::string& first, const std::string& second)
{
    // This is plain text order, so "S:10" sorts before "S:2".
    return SortText(first) < SortText(second);
}

std::string MakeControllerKey(const std::string& location, const std::string& pciLocation,
                              const std::string& baseId)
{
    const std::string text = Common::Trim(location) + ":" + pciLocation + ":" + baseId;
    std::array<unsigned char, 256> buffer{};
    // At most 255 characters are copied, and the remaining bytes stay zero. The CRC-32 covers all
    // 256 bytes, so the zero padding is part of every key, and text past 255 characters does not
    // change the key.
    text.copy(reinterpret_cast<char*>(buffer.data()), buffer.size() - 1);
    const uLong crc = crc32(0L, buffer.data(), static_cast<uInt>(buffer.size()));
    return Common::NumberToString<unsigned int>(static_cast<unsigned int>(crc));
}

std::string FormatControllerFirmwareVersion(const std::string& nameCode, const uint8_t* identify,
                                            std::size_t size)
{
    const std::string version = IdentifyText(identify, size, 5);
    // Only the ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK family is reformatted; every other
    // family gets the raw text.
    if (GetControllerFirmwareFamily(nameCode) != ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK) {
        return version;
    }
    const std::string c = Common::Trim(version);
    if (c.size() != 4) {
        return version;
    }
    // A trimmed 4-character version such as "1234" becomes "12.34", and "0234" drops its leading
    // zero to give "2.34".
    return (c[0] == '0' ? std::string() : std::string(1, c[0])) + c[1] + "." + c.substr(2);
}

std::string IdentifyText(const uint8_t* identify, std::size_t size, std::size_t offset)
{
    // Reads at most 4 bytes from the offset, fewer near the end of the buffer. An offset at or
    // past size gives empty text.
    return offset < size ? Common::FieldToString(reinterpret_cast<const char*>(identify) + offset,
                                                 std::min<std::size_t>(4, size - offset))
                         : std::string();
}

InitialAttributes FailedControllerStatus(const std::string& status)
{
    // Exact names are matched first, so "FAILED_COMMUNICATION" maps to its own status instead of
    // being read as a lockup below.
    for (const StatusRow& row : kStatusRows) {
        if (status == row.text) {
            return {{ATTR_NAME_STATUS, row.status}};
        }
    }
    // Any other text that does not start with FAILED gets the unknown status.
    if (status.size() < 6 || status.compare(0, 6, "FAILED") != 0) {
        return {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_UNKNOWN}};
    }
    InitialAttributes attributes{{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_LOCKED_UP}};
    std::string digits;
    // The lockup code starts after the one character that follows FAILED and takes up to 8 hex
    // digits. For example, "FAILED=0000ABCD" gives code 43981, while "FAILED" alone gives the
    // locked-up status with no code.
    for (std::size_t i = 7; i < status.size() && digits.size() < 8 && std::isxdigit(static_cast<unsigned char>(status[i]));
         ++i) {
        digits += status[i];
    }
    if (!digits.empty()) {
        attributes.emplace_back(ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE,
                                Common::NumberToString<unsigned int>(ReadAdapterHexField(digits)));
    }
    return attributes;
}

}  // namespace Operations
