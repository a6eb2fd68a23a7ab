#pragma once
// Where a device behind a controller sits, as the controller's
// identify-physical-drive reply tells it: the text of a box or bay number,
// and the record of one of the device's paths.

#include <cstddef>
#include <cstdint>
#include <string>

#include "velk/core/AttributeValue.h"

namespace Operations {

// The byte's decimal text, or `unknown` when the byte is 255 (none reported).
std::string PlaceText(uint8_t value, const char* unknown);

// The record of path `path` (0 to 7) of a device: the connector `name` the
// caller chose for it, the box seen on the path, the device's bay, whether
// the path failed and whether it is the active one.
Core::AttributeValue PathRecord(const unsigned char* identify, std::size_t size, uint8_t path, const std::string& name);

}  // namespace Operations
