#include "velk/operations/identity/HostBusAdapterNameRows.h"

namespace Operations {

// Boards E0B2/0011 and E0B2/0051 to 0053 carry chip vendor 0xE0A2's SAS
// chips; E0A3/0E51 is an NVMe adapter.
const std::array<HostBusAdapterNameRow, 5> HostBusAdapterNameRows = {{
    {"3769761809", "Plain SAS 8-Port Host Bus Adapter", ATTR_VALUE_HBA_NAME_01},
    {"3769761873", "Plain SAS 16-Port Host Bus Adapter", ATTR_VALUE_HBA_NAME_02},
    {"3769761874", "Plain SAS 8-Port External Host Bus Adapter", ATTR_VALUE_HBA_NAME_03},
    {"3769761875", "Plain SAS 4-Port Mezzanine Host Bus Adapter", ATTR_VALUE_HBA_NAME_04},
    {"3768782417", "Plain NVMe 4-Port Host Bus Adapter", ATTR_VALUE_HBA_NAME_05},
}};

}  // namespace Operations
