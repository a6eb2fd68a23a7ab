// A RAID controller as the machine's description gives it: the controller,
// its driver, and the physical and logical drives behind it by number; a
// logical drive may also be a disk Windows shows below the adapter.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/ata_device.h"
#include "sim/ciss_controller.h"
#include "sim/enclosure_processor.h"
#include "sim/scsi_disk.h"
#include "sim/ses_pages.h"
#include "sim/target_description.h"

namespace sim {

struct CissDriveDescription {
    // A disk answers SBC commands; the other kinds only those every unit shares.
    enum class Kind { ScsiDisk, SataDisk, Tape, Expander, Enclosure, ExternalController, Other };
    std::string name;
    uint16_t number = 0;  // the device number
    Kind kind = Kind::ScsiDisk;
    ScsiDiskSettings disk;             // a disk's; the identity of the others
    std::optional<ata::Identity> ata;  // a SATA drive, answering through translation
    uint8_t deviceType = 0;            // the report's device type byte of an "other" device
    uint8_t unit = 0;                  // a unit other than its device's first (address byte 3)
    bool notForRaid = false;           // a disk the controller does not take for RAID
    CissPlacement placement;           // where it sits and the paths to it
    CissDriveReport report;            // what the controller's identify reply says of it
    CissSpecialInquiry specialInquiry;  // what its special inquiry adds
    ses::Enclosure enclosure;          // what an enclosure processor reports of its enclosure
    EnclosureRestart restart;          // what an enclosure processor's activation restart does
    std::optional<uint16_t> restartNumber;  // the device number it comes back under, when another
};

struct CissLogicalDriveDescription {
    uint16_t number = 0;
    std::array<uint8_t, 16> identifier{};
    bool external = false;  // a logical device of an external array
    uint8_t boxIndex = 0;   // an external one's enclosure box (address byte 2)
    // Its name and SCSI disk; when `shown`, also the disk Windows shows below
    // the adapter at the target's address, with its objects and Windows side.
    TargetDescription target;
    bool shown = false;
    // The drives it is made of and its status and spare modes.
    CissLogicalDriveMembers members;
    CissLogicalDriveLayout layout;
};

struct CissDescription {
    CissControllerSettings settings;
    std::vector<CissDriveDescription> physical;
    std::vector<CissLogicalDriveDescription> logical;
};

} // namespace sim
