#pragma once
// The display names of the enclosure models, keyed by the product id an
// enclosure reports: 16 characters, blank-padded, or the bare id of a model
// that reports it without padding.

#include <array>

namespace Operations {

struct EnclosureNameRow {
    const char* productId;
    const char* displayName;
};

extern const std::array<EnclosureNameRow, 20> EnclosureNameRows;

// The name of an enclosure whose product id no row holds.
extern const char* const DefaultEnclosureName;

}  // namespace Operations
