#include "velk/operations/identity/HostFlashProductData.h"

namespace Operations {

// The first is the chip-0x0C10 board of the identity table, the second the
// subsystem id that both the identity table and the subsystem-id rows name
// ATTR_VALUE_CONTROLLER_NAME_TOSKARY_01.
const std::vector<std::string> downshiftSubsystemIds = {"E0B10101", "E0B10110"};

const std::map<AssociatedSepKey, std::string> associatedSepImages = {
    {{"E0B10110", "SIMBKPL"}, "simbkpl.bin.fw"},
};

}  // namespace Operations
