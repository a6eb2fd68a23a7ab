#pragma once
// Where an enclosure processor reports the firmware versions of its
// enclosure's components, by its product id trimmed and taken to its family
// (NormalizeEnclosureProductId): the vendor version buffer, or the element
// descriptor texts of the enclosure services pages.

#include <array>

namespace Operations {

extern const std::array<const char*, 3> ReadBufferVersionProductIds;
extern const char* const DiagnosticPageVersionProductId;

}  // namespace Operations
