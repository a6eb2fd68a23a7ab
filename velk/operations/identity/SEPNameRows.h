#pragma once
// The display names of the enclosure processors, SAS switches and storage
// I/O modules, keyed by the product id the processor reports: 16
// characters, trailing blanks included, matched exactly.

#include <array>

namespace Operations {

struct SEPNameRow {
    const char* productId;
    const char* displayName;
};

extern const std::array<SEPNameRow, 13> SEPNameRows;

// The name of an enclosure processor whose product id no row holds.
extern const char* const DefaultSEPName;

}  // namespace Operations
