// The storage a machine description lists: adapters, the targets behind them
// with their identity and firmware, the device objects that lead to them,
// injected faults and the request log's file. The machine's live storage
// (sim::storage()) is built from it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/ata_device.h"
#include "sim/ciss_description.h"
#include "sim/faults.h"
#include "sim/miniport_description.h"
#include "sim/scsi_disk.h"
#include "sim/topology.h"
#include "sim/windows_disk.h"

namespace sim {

struct TargetDescription {
    std::string name;
    ScsiAddress address;
    ScsiDiskSettings disk;
    std::optional<ata::Identity> ata;  // an ATA disk rather than a SCSI one
    std::vector<std::string> objects;
    WindowsDiskDescription windows;
};

struct AdapterDescription {
    std::string name;
    PciIdentity pci;
    std::string service;
    std::vector<std::string> objects;
    std::vector<TargetDescription> targets;
    MiniportDescription miniport;
    std::optional<CissDescription> ciss;  // a RAID controller behind its CISS driver
};

struct StorageDescription {
    std::vector<AdapterDescription> adapters;
    std::vector<Fault> faults;
    std::string requestLog;  // host path of the request log file; "" for none
};

} // namespace sim
