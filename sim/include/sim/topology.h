// The machine's storage topology: adapters, the targets behind them by
// address, and the device objects ("\\.\Scsi0:", "\\.\PhysicalDrive0",
// "\\?\Volume{…}", device-interface paths) whose names lead to them.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/target.h"

namespace sim {

struct ScsiAddress {
    uint8_t path = 0;
    uint8_t target = 0;
    uint8_t lun = 0;
    auto operator<=>(const ScsiAddress&) const = default;
};

struct PciIdentity {
    uint16_t vendor = 0;
    uint16_t device = 0;
    uint16_t subsystemVendor = 0;
    uint16_t subsystem = 0;
};

// What the port driver lets one request move: the longest data transfer,
// and the alignment its buffer needs (a mask of the address bits that must
// be clear), as the adapter property reports them.
struct TransferLimits {
    uint32_t maximumLength = 16u << 20;
    uint32_t alignmentMask = 0;
};

class Adapter {
public:
    Adapter(std::string name, PciIdentity pci, std::string service, TransferLimits limits = {})
        : name_(std::move(name)), pci_(pci), service_(std::move(service)), limits_(limits) {}

    const std::string& name() const { return name_; }
    const PciIdentity& pci() const { return pci_; }
    const std::string& service() const { return service_; }
    const TransferLimits& limits() const { return limits_; }

    // A target may be attached at several addresses, here and on other adapters.
    void attach(ScsiAddress address, std::shared_ptr<Target> target);

    struct Lookup {
        std::shared_ptr<Target> target;  // null when no logical unit is at the address
        std::vector<uint16_t> luns;      // the logical units at its path and target id
    };
    Lookup find(ScsiAddress address) const;
    // Every target attached, by address (one attached at several addresses
    // comes once for each).
    std::vector<std::shared_ptr<Target>> targets() const;
    // "name/path:target:lun", as the request log and the fault table name a target.
    std::string addressText(ScsiAddress address) const;

private:
    const std::string name_;
    const PciIdentity pci_;
    const std::string service_;
    const TransferLimits limits_;
    mutable std::mutex mutex_;
    std::map<ScsiAddress, std::shared_ptr<Target>> targets_;
};

// "adapter/path:target:lun", as the request log and the fault table name a
// target on an adapter.
std::string scsiAddressText(const std::string& adapter, ScsiAddress address);

// What an open device object leads to: an adapter, or one target on it.
struct DeviceObject {
    std::string name;  // as registered
    std::shared_ptr<Adapter> adapter;
    std::optional<ScsiAddress> address;
};

class DevNodeTree;

class Storage {
public:
    std::shared_ptr<Adapter> addAdapter(std::string name, PciIdentity pci, std::string service,
                                        TransferLimits limits = {});
    // Names are matched ignoring case, with or without the "\\.\" or "\\?\"
    // prefix and with or without one trailing "\".
    void addObject(const std::string& name, std::shared_ptr<Adapter> adapter,
                   std::optional<ScsiAddress> address = std::nullopt);
    std::optional<DeviceObject> findObject(const std::string& name) const;
    // Every adapter, in the order they were added.
    std::vector<std::shared_ptr<Adapter>> adapters() const;
    // The device-node tree; the root alone until one is set.
    void setDevNodes(std::shared_ptr<const DevNodeTree> tree);
    std::shared_ptr<const DevNodeTree> devNodes() const;

private:
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const DevNodeTree> devNodes_;
    std::vector<std::shared_ptr<Adapter>> adapters_;
    std::map<std::string, DeviceObject> objects_;  // by folded name
};

// The storage of the current machine; a new machine starts with its own.
std::shared_ptr<Storage> storage();
// The current machine's storage starts again as the machine was loaded: the
// next use makes it anew from the description and the kept device state it
// was loaded with, dropping every reply set since and every state its
// devices took. Nothing is saved to the device-state file.
void restartStorage();

} // namespace sim
