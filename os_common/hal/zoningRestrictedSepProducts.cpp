#include "os_common/hal/deviceBase.h"

namespace hal {

// The maker's high-density enclosures and storage servers, as their
// enclosure processors report their product.
const std::vector<std::string> zoningRestrictedSepProducts = {
    "XQ Brinmoor DS1", "XQ Brinmoor DS2", "XQ Brinmoor DS3", "XQ Tarnholt SV1",
    "XQ Tarnholt SV2", "XQ Tarnholt SV3", "XQ Tarnholt SV4",
};

} // namespace hal
