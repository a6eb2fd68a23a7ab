#pragma once
// Product data the cache publishers and the requery flag key on: controllers
// whose firmware below a version needs an update for surface analysis, the
// controller whose large transformation cache needs a firmware version, the
// two non-RAID personalities without a cache ratio, and the controllers that
// answer the requery command. Versions are two-decimal texts, compared as
// decimal numbers in single precision.

#include <array>
#include <string>

namespace Operations {

struct ControllerVersionRow {
    const char* nameCode;
    const char* version;
};

// Surface analysis needs a firmware update below the row's version.
extern const std::array<ControllerVersionRow, 7> SurfaceAnalysisUpdateRows;
// Below the row's version this controller never has a large transformation cache.
extern const ControllerVersionRow LargeTransformationCacheRow;
// The LSI-compatible and the AHCI personality of the QUINDOR family.
extern const std::array<const char*, 2> QuindorNonRaidPersonalities;

// Answers the requery command whatever its firmware family.
extern const char* const RequeryCommandController;
// The TOSKARY family answers it from this firmware version on.
extern const char* const ToskaryRequeryMinimumVersion;

// A firmware version text read as a decimal number the way the C library
// reads one (its leading number; 0 when there is none), in single precision.
float FirmwareVersionNumber(const std::string& text);

}  // namespace Operations
