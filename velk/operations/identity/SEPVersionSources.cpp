#include "velk/operations/identity/SEPVersionSources.h"

namespace Operations {

// The sample machine's 12G enclosure processor, the 12Gb SAS switch and the
// four-port storage I/O module. None of them belongs to an enclosure or
// backplane family, so each is matched by its own trimmed id.
const std::array<const char*, 3> ReadBufferVersionProductIds = {
    "SIMSEP 12G",
    "SASSW 12G",
    "SIOM 4P",
};

// The 2U 24-bay external enclosure.
const char* const DiagnosticPageVersionProductId = "SIMJBOD 2U24";

}  // namespace Operations
