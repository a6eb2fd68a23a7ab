// A RAID controller as the machine's description gives it: the controller,
// its driver, and the physical and logical drives behind it by number.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/ata_device.h"
#include "sim/ciss_controller.h"
#include "sim/scsi_disk.h"

namespace sim {

struct CissDriveDescription {
    std::string name;
    uint16_t number = 0;  // the device number
    ScsiDiskSettings disk;
    std::optional<ata::Identity> ata;  // a SATA drive, answering through translation
};

struct CissLogicalDriveDescription {
    std::string name;
    uint16_t number = 0;
    std::array<uint8_t, 16> identifier{};
    ScsiDiskSettings disk;
};

struct CissDescription {
    CissControllerSettings settings;
    std::vector<CissDriveDescription> physical;
    std::vector<CissLogicalDriveDescription> logical;
};

} // namespace sim
