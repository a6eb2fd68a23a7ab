// The parts of an adapter's description that its miniport drivers answer
// for: a CSMI port and its phys, a SIS controller and its virtual node, an
// NVMe drive, and the devices a port or controller reaches by address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/ata_device.h"
#include "sim/ciss_controller.h"
#include "sim/csmi_port.h"
#include "sim/nvme_drive.h"
#include "sim/scsi_disk.h"
#include "sim/ses_pages.h"
#include "sim/sis_controller.h"

namespace sim {

// A phy and the device (or port, by the adapter's name) its link leads to;
// "" when nothing is attached.
struct SasPhyDescription {
    uint8_t id = 0;
    uint8_t port = 0;
    uint8_t linkRate = sas::k6Gbps;
    std::string attached;
    bool virtualPhy = false;  // an expander's phy to a device inside it
};

struct AddressedDeviceDescription {
    // A tape drive and an enclosure processor answer only the commands every
    // SCSI unit shares; a SATA disk answers as a translation layer does.
    enum class Kind { ScsiDisk, SataDisk, Expander, Tape, Enclosure };
    std::string name;
    uint64_t address = 0;  // SAS address, or a controller's 8-byte device address
    Kind kind = Kind::ScsiDisk;
    ScsiDiskSettings disk;                // a disk's; the identity of a tape or enclosure
    ata::Identity ata;                    // a SATA disk's
    std::vector<SasPhyDescription> phys;  // an expander's
    bool fanout = false;                  // a fanout expander rather than an edge expander
    SmpRawReplies smpRaw;                 // an expander's response frames given as bytes
    // The device number the adapter's controller reports an expander under.
    std::optional<uint16_t> number;
    ses::Enclosure enclosure;             // what an enclosure processor reports of its enclosure
    // What a managing controller's identify reply says of a disk.
    std::optional<CissDriveReport> report;
};

struct CsmiDescription {
    CsmiDriverInfo driver;
    CsmiController controller;
    uint64_t address = 0;
    std::vector<SasPhyDescription> phys;
    std::optional<uint8_t> claimedPhyCount;
    CsmiRawReplies raw;
    // A port without phys of its own reaches a controller at the all-zero
    // address; these are its answers to management commands, if it gives any.
    std::optional<CissControllerSettings> management;
};

struct SisDescription {
    SisControllerSettings settings;
    scsi::Identity nodeIdentity;
    std::optional<CissControllerSettings> management;  // the node's answers to management commands
};

struct NvmeDescription {
    NvmeIdentity identity;
    NvmeHealth health;
    std::vector<FirmwareImage> images;
};

struct MiniportDescription {
    std::optional<CsmiDescription> csmi;
    std::optional<SisDescription> sis;
    std::optional<NvmeDescription> nvme;
    std::vector<AddressedDeviceDescription> devices;
};

} // namespace sim
