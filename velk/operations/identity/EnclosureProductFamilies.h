#pragma once
// Enclosure and backplane product ids mapped to the family product id under
// which enclosure firmware is matched.

#include <array>

namespace Operations {

struct EnclosureProductFamily {
    const char* productId;
    const char* familyId;
};

// The families of the internal and external enclosures of the external
// storage array ("IE " and "EE " product ids).
extern const char* const InternalEnclosureFamilyId;
extern const char* const ExternalEnclosureFamilyId;
// The family of the six-bay backplanes, one of the enclosure-processor
// flash's products.
extern const char* const SixBayBackplaneFamilyId;

extern const std::array<EnclosureProductFamily, 20> EnclosureProductFamilies;

}  // namespace Operations
