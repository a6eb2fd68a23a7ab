// A disk as the machine's description gives it: its SCSI or ATA answers,
// its address on the adapter, the device objects that lead to it and what
// Windows shows of it besides.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/ata_device.h"
#include "sim/scsi_disk.h"
#include "sim/topology.h"
#include "sim/windows_disk.h"

namespace sim {

struct TargetDescription {
    std::string name;
    ScsiAddress address;
    ScsiDiskSettings disk;
    std::optional<ata::Identity> ata;  // an ATA disk rather than a SCSI one
    // A namespace of the adapter's NVMe drive rather than a SCSI disk: its
    // EUI-64; the disk's identity then is the translation's.
    std::optional<uint64_t> eui64;
    std::vector<std::string> objects;
    WindowsDiskDescription windows;
};

} // namespace sim
