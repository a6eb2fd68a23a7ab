#pragma once
// The display names of the enclosure processors, SAS switches and storage
// I/O modules, keyed by the product id the processor reports: 16
// characters, trailing blanks included, matched exactly. Rows have the
// enclosure name table's shape.

#include <array>

#include "velk/operations/identity/EnclosureNameRows.h"

namespace Operations {

extern const std::array<EnclosureNameRow, 13> SEPNameRows;

// The name of an enclosure processor whose product id no row holds.
extern const char* const DefaultSEPName;

}  // namespace Operations
