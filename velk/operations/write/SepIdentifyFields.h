#pragma once
// What an enclosure processor's identify-physical-drive reply (2560 bytes,
// through its controller) says of who and where it is: the identity that the
// enclosure-processor flash records before a processor restarts and looks
// for afterwards. Fields that do not lie inside the reply read as empty or 0.

#include <cstdint>
#include <string>

#include "velk/core/CopyPtr.h"
#include "velk/core/SharedPtr.h"

namespace Core {
class Device;
}

namespace Operations {

struct SepIdentifyFields {
    // The product part of the inquiry model text (16 characters), ending
    // early at a NUL.
    std::string product;
    // The 8-byte world-wide id as 16 upper-case hex digits, no separator.
    std::string wwid;
    // Some byte of the world-wide id is not 0: a reply of a processor that
    // answered, not a zeroed buffer.
    bool wwidSet = false;
    // The 2-character connector, ending early at a NUL, and the box number,
    // as reported (IsKnownSepConnector and IsKnownSepBox tell whether they
    // name a place).
    std::string connector;
    uint8_t box = 0;
    // The active path, when it is one of paths 0 to 7 and has a redundant
    // route; then its connector and box as reported, else empty and 0.
    bool redundantActivePath = false;
    std::string alternateConnector;
    uint8_t alternateBox = 0;
};

SepIdentifyFields ReadSepIdentifyFields(const Common::copy_ptr<unsigned char>& reply);

// A connector that names a place: neither empty, two blanks nor "??".
bool IsKnownSepConnector(const std::string& connector);
// A box number that names a box: 1 to 254 (0 and 255 name none).
bool IsKnownSepBox(uint8_t box);

// The connector when it names a place, else empty; the box when it names
// one, else 0.
std::string KnownSepConnector(const std::string& connector);
uint8_t KnownSepBox(uint8_t box);

// Where a processor was seen: its connector and box, and those of its active
// path when that path has a redundant route, each only when it names a
// place (empty or 0 otherwise).
struct SepLocation {
    std::string connector;
    uint8_t box = 0;
    std::string alternateConnector;
    uint8_t alternateBox = 0;
};

// The location to record from a reply. The alternate path is taken only when
// the connector and box name a place and the array controller at or below
// the processor's controller keeps redundant paths
// (ATTR_NAME_MULTI_PATH_SUPPORTED).
SepLocation RecordSepLocation(const SepIdentifyFields& reply, const Common::shared_ptr<Core::Device>& controller);

// Whether a reply places the processor where it was recorded. Only a
// recorded connector and box, and a reply whose connector and box name a
// place, can match; a recorded alternate path must then be the reply's
// active redundant path, else the connector and box must be the same.
bool IsAtSepLocation(const SepLocation& recorded, const SepIdentifyFields& reply);

}  // namespace Operations
