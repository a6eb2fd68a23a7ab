// The storage a machine description lists: adapters, the targets behind them
// with their identity and firmware, the device objects that lead to them,
// injected faults and the request log's file. The machine's live storage
// (sim::storage()) is built from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/ata_device.h"
#include "sim/ciss_description.h"
#include "sim/device_state.h"
#include "sim/devnodes.h"
#include "sim/faults.h"
#include "sim/miniport_description.h"
#include "sim/scsi_disk.h"
#include "sim/target_description.h"
#include "sim/topology.h"
#include "sim/windows_disk.h"

namespace sim {

// What the configuration manager shows of a device node; an absent field
// takes the default its adapter or controller implies.
struct NodeDescription {
    std::optional<std::string> instanceId;
    std::optional<std::string> description;
    std::optional<std::string> driverVersion;
    std::optional<std::string> location;
    std::optional<uint32_t> uiNumber;
    std::optional<std::vector<std::string>> hardwareIds;
};

// A PCI IDE controller whose channels are adapters.
struct IdeControllerDescription {
    std::string name;
    PciIdentity pci;
    std::string service = "pciide";
    NodeDescription node;
};

// An adapter that is a channel of an IDE controller.
struct IdeChannelDescription {
    std::string controller;  // an IdeControllerDescription's name
    uint8_t channel = 0;
};

struct AdapterDescription {
    std::string name;
    PciIdentity pci;
    std::string service;
    std::vector<std::string> objects;
    std::vector<TargetDescription> targets;
    MiniportDescription miniport;
    std::optional<CissDescription> ciss;  // a RAID controller behind its CISS driver
    NodeDescription node;
    std::optional<IdeChannelDescription> ide;
    TransferLimits limits;
};

struct StorageDescription {
    std::vector<IdeControllerDescription> ideControllers;
    std::vector<AdapterDescription> adapters;
    std::vector<Fault> faults;
    std::string requestLog;  // host path of the request log file; "" for none
    // Host path of the file the devices' state is kept in between runs; ""
    // for none. The records it held when the description loaded (none on a
    // first start) are given to the devices when the storage is made.
    std::string deviceState;
    DeviceStates keptStates;
    // Made from the adapters, their targets and the IDE controllers.
    std::shared_ptr<const DevNodeTree> devNodes;
};

} // namespace sim
