/*
 * Turns a storage description into a device-node tree. Builder walks the adapters in order and
 * gives each one a node: a PCI node, or an IDE channel under a controller node that is made on
 * first use. It then adds a storage-port interface, plus a disk node with a disk interface for
 * each qualifying target. Every node starts from computed defaults, then takes the driver's
 * reported position and the fields the description sets. An interface path listed among a node's
 * objects fixes its instance id, and failures throw DescriptionError with the path of the field to
 * blame.
 */
#include "storage_nodes.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "../ascii.h"
#include "../description/walker.h"
#include "sim/volumes.h"

namespace sim {
namespace {

using description::DescriptionError;

std::string hex(uint32_t value, int digits) {
    char text[9];
    // The nine-byte buffer holds up to eight hex digits and the terminator; hex(0x1F, 4) gives
    // "001F".
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// A stable 32-bit number of a name, for instance-id suffixes.
uint32_t nameHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        // Each byte is mixed in by XOR and then a multiply that wraps modulo 2^32, so the same
        // name always gives the same suffix.
        h = (h ^ c) * 16777619u;
    }
    return h;
}

std::vector<std::string> pciHardwareIds(const PciIdentity& pci) {
    const std::string device = "PCI\\VEN_" + hex(pci.vendor, 4) + "&DEV_" + hex(pci.device, 4);
    const std::string subsystem = device + "&SUBSYS_" + hex(pci.subsystem, 4) + hex(pci.subsystemVendor, 4);
    // Most specific first: the subsystem form with revision, then without it, then the device
    // alone with and without the revision.
    return {subsystem + "&REV_01", subsystem, device + "&REV_01", device};
}

std::string joined(const std::array<uint16_t, 4>& numbers) {
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]) + "." +
           std::to_string(numbers[3]);
}

std::string pciLocation(unsigned bus, unsigned device, unsigned function) {
    return "PCI bus " + std::to_string(bus) + ", device " + std::to_string(device) + ", function " +
           std::to_string(function);
}

// A PCI node's defaults: what the adapter's drivers report of its position,
// slot and version where they report it.
DevNode pciNode(const std::string& name, const PciIdentity& pci, const std::string& service, unsigned defaultBus) {
    DevNode node;
    node.hardwareIds = pciHardwareIds(pci);
    // The hashed name keeps two adapters with the same PCI identity from sharing an instance id.
    node.instanceId = node.hardwareIds.front() + "\\4&" + hex(nameHash(name), 8) + "&0&00";
    node.description = "Storage controller " + name;
    node.service = service;
    node.driverVersion = "1.0.0.0";
    node.location = pciLocation(defaultBus, 0, 0);
    return node;
}

void applyDriverPosition(DevNode& node, const AdapterDescription& a) {
    // CISS settings win over CSMI when both are present. A slot of 0xFF for CISS, or 0 for CSMI,
    // leaves uiNumber unset.
    if (a.ciss) {
        const CissControllerSettings& c = a.ciss->settings;
        node.location = pciLocation(c.bus, c.device, c.function);
        node.driverVersion = joined(c.driverRevision);
        if (c.slot != 0xFF) {
            node.uiNumber = c.slot;
        }
    } else if (a.miniport.csmi) {
        const CsmiController& c = a.miniport.csmi->controller;
        node.location = pciLocation(c.bus, c.device, c.function);
        node.driverVersion = joined(a.miniport.csmi->driver.revision);
        if (c.slot != 0) {
            node.uiNumber = c.slot;
        }
    }
}

void applyDescribed(DevNode& node, const NodeDescription& d) {
    // Only fields the description gives replace the defaults; instanceId and hardwareIds are
    // replaced whole.
    if (d.instanceId) {
        node.instanceId = *d.instanceId;
    }
    if (d.hardwareIds) {
        node.hardwareIds = *d.hardwareIds;
    }
    if (d.description) {
        node.description = d.description;
    }
    if (d.driverVersion) {
        node.driverVersion = d.driverVersion;
    }
    if (d.location) {
        node.location = d.location;
    }
    if (d.uiNumber) {
        node.uiNumber = d.uiNumber;
    }
}

// Upper case, with "_" for anything but letters, digits and ".-_".
std::string idText(std::string_view text) {
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(asciiUpper(c));
        // The "_" of ".-_" needs no test, since it maps to "_" anyway; "my disk v1.2" gives
        // "MY_DISK_V1.2".
        out += std::isalnum(u) != 0 || u == '.' || u == '-' ? static_cast<char>(u) : '_';
    }
    return out;
}

// Padded with "_" to `width` characters, as the disk class's hardware ids.
std::string padded(std::string_view text, size_t width) {
    // Cuts before mapping, then pads: padded("ATA", 8) gives "ATA_____" and padded("LONGNAME", 4)
    // gives "LONG".
    std::string out = idText(text.substr(0, width));
    out.resize(width, '_');
    return out;
}

bool isPhysicalDrive(const std::string& name) {
    const std::string upper = asciiUpper(name);
    const std::string prefix = "\\\\.\\PHYSICALDRIVE";
    // At least one character must follow the prefix, all of them digits, so "\\.\PhysicalDrive"
    // and "\\.\PhysicalDrive1a" are refused; case does not matter.
    if (upper.size() <= prefix.size() || upper.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (size_t i = prefix.size(); i < upper.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(upper[i])) == 0) {
            return false;
        }
    }
    return true;
}

// The described object that is an interface path of that class, if any.
std::optional<std::string> describedInterface(const std::vector<std::string>& objects, InterfaceClass kind) {
    for (const std::string& name : objects) {
        if (instanceIdOfPath(name, kind)) {
            return name;
        }
    }
    return std::nullopt;
}

class Builder {
public:
    explicit Builder(const StorageDescription& storage) : storage_(storage) {}

    // The tree is moved out, so build serves a single call.
    std::shared_ptr<const DevNodeTree> build() {
        for (size_t i = 0; i < storage_.adapters.size(); ++i) {
            addAdapter(i);
        }
        return std::make_shared<const DevNodeTree>(std::move(tree_));
    }

private:
    size_t add(size_t parent, DevNode node, const std::string& path) {
        size_t index = 0;
        // Copied before the node is moved, so the message can still name the id.
        const std::string id = node.instanceId;
        if (!tree_.add(parent, std::move(node), &index)) {
            throw DescriptionError(path, "another device node has the instance id \"" + id + "\"");
        }
        return index;
    }

    // The node's instance id follows its described interface path, if any.
    static void followInterface(DevNode& node, const std::optional<std::string>& path, InterfaceClass kind,
                                bool idDescribed, const std::string& where) {
        if (!path) {
            return;
        }
        // This optional holds a value here, since describedInterface returns only a path that
        // parses for this class. The derived id is upper case, so a described id is compared
        // upper-cased. When no id was described, the default id is simply replaced.
        const std::string id = *instanceIdOfPath(*path, kind);
        if (idDescribed && asciiUpper(node.instanceId) != id) {
            throw DescriptionError(where + "/node/instanceId", "\"" + node.instanceId +
                                                                   "\" is not the instance id of the interface " +
                                                                   *path);
        }
        node.instanceId = id;
    }

    size_t ideController(const std::string& name) {
        // Each controller node is made once, by the first adapter on one of its channels, and is
        // reused after that.
        const auto known = controllers_.find(name);
        if (known != controllers_.end()) {
            return known->second;
        }
        size_t index = 0;
        while (storage_.ideControllers[index].name != name) {
            ++index;
        }
        const IdeControllerDescription& c = storage_.ideControllers[index];
        // The controller's default bus is 0x40 plus its list position, so the third controller
        // defaults to bus 0x42.
        DevNode node = pciNode(c.name, c.pci, c.service, 0x40 + static_cast<unsigned>(index));
        applyDescribed(node, c.node);
        const size_t at = add(DevNodeTree::kRoot, std::move(node), "/storage/ideControllers/" + std::to_string(index));
        controllers_.emplace(name, at);
        return at;
    }

    void addAdapter(size_t index) {
        const AdapterDescription& a = storage_.adapters[index];
        const std::string where = "/storage/adapters/" + std::to_string(index);
        DevNode node;
        size_t parent = DevNodeTree::kRoot;
        if (a.ide) {
            // An IDE channel hangs under its controller. Its id uses the controller's name hash
            // and the channel number, so the channels of one controller differ only in the last
            // field.
            parent = ideController(a.ide->controller);
            const std::string n = std::to_string(a.ide->channel);
            node.instanceId = "PCIIDE\\IDECHANNEL\\4&" + hex(nameHash(a.ide->controller), 8) + "&0&" + n;
            node.hardwareIds = {"IDE\\IDECHANNEL", "Internal_IDE_Channel"};
            node.description = "IDE Channel";
            node.service = a.service;
            node.driverVersion = "1.0.0.0";
            node.location = "Channel " + n;
        } else {
            // Other adapters sit under the root, with a default bus of 1 plus the adapter's
            // position.
            node = pciNode(a.name, a.pci, a.service, 1 + static_cast<unsigned>(index));
            applyDriverPosition(node, a);
        }
        applyDescribed(node, a.node);
        const auto described = describedInterface(a.objects, InterfaceClass::StoragePort);
        followInterface(node, described, InterfaceClass::StoragePort, a.node.instanceId.has_value(), where);
        const std::string path = described ? *described : interfacePath(node.instanceId, InterfaceClass::StoragePort);
        // A duplicate id is blamed on "/ide" for a channel and on "/node" otherwise.
        const size_t at = add(parent, std::move(node), where + (a.ide ? "/ide" : "/node"));
        tree_.addInterface({InterfaceClass::StoragePort, path, at, a.name, std::nullopt});
        for (const AdapterDisk& disk : adapterDisks(a)) {
            // Disks are added after their adapter's node, so each disk node becomes its child.
            addDisk(a, at, *disk.target, where + disk.where);
        }
    }

    void addDisk(const AdapterDescription& a, size_t parent, const TargetDescription& t, const std::string& where) {
        bool hasDrive = false;
        for (const std::string& name : t.objects) {
            hasDrive = hasDrive || isPhysicalDrive(name);
        }
        // Only a target with a \\.\PhysicalDriveN object gets a disk node and interface.
        if (!hasDrive) {
            return;
        }
        // An ATA target reports vendor "ATA" with its model and firmware; other targets use their
        // SCSI identity.
        const std::string vendor = t.ata ? "ATA" : t.disk.identity.vendor;
        const std::string product = t.ata ? t.ata->model : t.disk.identity.product;
        const std::string revision = t.ata ? t.ata->firmware : t.disk.identity.revision;
        DevNode node;
        // The address fields take two hex digits each: path 0, target 1 and lun 0 end the id in
        // "&0&000100".
        node.instanceId = "SCSI\\DISK&VEN_" + idText(vendor) + "&PROD_" + idText(product.substr(0, 16)) + "\\5&" +
                          hex(nameHash(a.name), 8) + "&0&" + hex(t.address.path, 2) + hex(t.address.target, 2) +
                          hex(t.address.lun, 2);
        const std::string disk = "SCSI\\Disk" + padded(vendor, 8) + padded(product, 16);
        // Ordered from most to least specific, ending in "GenDisk". Vendor, product and revision
        // are padded to 8, 16 and 4 characters, with the revision at 1 in the short forms.
        node.hardwareIds = {disk + padded(revision, 4), disk, "SCSI\\Disk" + padded(vendor, 8),
                            "SCSI\\" + padded(vendor, 8) + padded(product, 16) + padded(revision, 1),
                            padded(vendor, 8) + padded(product, 16) + padded(revision, 1), "GenDisk"};
        node.description = t.ata ? product : vendor + " " + product + " SCSI Disk Device";
        node.service = "disk";
        node.driverVersion = "10.0.17763.1";
        node.location = "Bus Number " + std::to_string(t.address.path) + ", Target Id " +
                        std::to_string(t.address.target) + ", LUN " + std::to_string(t.address.lun);
        const auto described = describedInterface(t.objects, InterfaceClass::Disk);
        // A disk node's id follows a described disk interface without any check against a
        // described id.
        followInterface(node, described, InterfaceClass::Disk, false, where);
        const std::string path = described ? *described : interfacePath(node.instanceId, InterfaceClass::Disk);
        const size_t at = add(parent, std::move(node), where + "/objects");
        tree_.addInterface({InterfaceClass::Disk, path, at, a.name, t.address});
    }

    const StorageDescription& storage_;
    DevNodeTree tree_;
    std::map<std::string, size_t> controllers_;  // by name
};

} // namespace

std::shared_ptr<const DevNodeTree> storageDevNodes(const StorageDescription& storage) {
    return Builder(storage).build();
}

} // namespace sim
