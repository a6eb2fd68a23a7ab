#pragma once
// What controller discovery reads from a RAID adapter's address and its
// identify data besides the PCI fields: the location parts, the sort order
// of adapters, the controller key, the firmware version text and the status
// of a controller that cannot be used.

#include <cstddef>
#include <cstdint>
#include <string>

#include "velk/operations/discover/AdapterAddressFields.h"

namespace Operations {

// The parts of a location text (field 5): "UNKNOWN", or a type letter, a
// colon and colon-separated parts. Parts the text does not give stay
// "UNKNOWN" (the blade slot "NA").
struct ControllerLocation {
    std::string type;  // empty for "UNKNOWN" and a text without a colon
    std::string slot = "UNKNOWN";
    std::string bladeSlot = "NA";
    std::string rootPort = "UNKNOWN";
    std::string cabinet = "UNKNOWN";
    std::string blade = "UNKNOWN";
    std::string mezzanineInfo = "UNKNOWN";
    std::string cell = "UNKNOWN";
    std::string ioCabinet = "UNKNOWN";
    std::string ioBay = "UNKNOWN";
    std::string ioChassis = "UNKNOWN";
    std::string cellSlot = "UNKNOWN";  // the last part of a "C" location
};
ControllerLocation ParseControllerLocation(const std::string& location);

// Adapter addresses sort by their location texts, byte-wise, "UNKNOWN" read
// as "S:0": S:10 comes before S:2.
bool CompareAdapterLocation(const std::string& first, const std::string& second);

// The decimal CRC-32 of the trimmed location, the PCI location and the base
// id joined by colons, taken over a 256-byte zero-filled buffer holding at
// most 255 characters of that text.
std::string MakeControllerKey(const std::string& location, const std::string& pciLocation,
                              const std::string& baseId);

// A 4-character revision field of the identify data (bytes 5 to 8 running,
// 9 to 12 pending), up to its first NUL: a controller with nothing pending
// reports zeros there, which make no text.
std::string IdentifyText(const uint8_t* identify, std::size_t size, std::size_t offset);

// The running firmware version: the 4 characters at identify bytes 5 to 8,
// read as c0c1.c2c3 (c0 left out when it is '0') for a controller of the
// ZMX_DRAVIK family when they hold exactly 4 characters after trimming.
std::string FormatControllerFirmwareVersion(const std::string& nameCode, const uint8_t* identify,
                                            std::size_t size);

// The status of a controller that cannot be used, from its status text, and
// the lockup code of a locked-up one: the hexadecimal digits from character
// 7 on (at most 8, up to the first other character), when there is at least
// one.
InitialAttributes FailedControllerStatus(const std::string& status);

}  // namespace Operations
