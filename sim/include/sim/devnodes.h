// The machine's device-node tree as the configuration manager shows it: nodes
// with their instance ids and properties, linked parent, first child and next
// sibling, and the device interfaces (storage ports, disks) they expose. The
// root is "HTREE\ROOT\0"; storage adapters, IDE controllers and later any
// other device hang below it in the order they are added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/topology.h"

namespace sim {

enum class InterfaceClass { StoragePort, Disk };

struct DevNode {
    std::string instanceId;
    // Properties; an absent one is not set on the node.
    std::vector<std::string> hardwareIds;
    std::optional<std::string> description;
    std::optional<std::string> service;
    std::optional<std::string> driverVersion;
    std::optional<std::string> location;
    std::optional<uint32_t> uiNumber;
};

// A device interface: its path ("\\?\…#{class}") and the device object it
// opens, an adapter or a target on it.
struct DeviceInterface {
    InterfaceClass kind;
    std::string path;
    size_t node;
    std::string adapter;
    std::optional<ScsiAddress> address;
};

class DevNodeTree {
public:
    static constexpr size_t kRoot = 0;
    static constexpr size_t kNone = static_cast<size_t>(-1);

    DevNodeTree();

    // Appends a node as the last child of `parent`; false when another node
    // has its instance id (ignoring case).
    bool add(size_t parent, DevNode node, size_t* index = nullptr);
    void addInterface(DeviceInterface entry);
    // Gives a node new properties; its instance id stays.
    void setProperties(size_t index, DevNode node);

    size_t size() const { return nodes_.size(); }
    const DevNode& node(size_t index) const { return nodes_[index].node; }
    size_t parent(size_t index) const { return nodes_[index].parent; }
    size_t firstChild(size_t index) const { return nodes_[index].firstChild; }
    size_t nextSibling(size_t index) const { return nodes_[index].nextSibling; }
    // The node of an instance id, ignoring case.
    std::optional<size_t> locate(std::string_view instanceId) const;

    // In the order they were added.
    const std::vector<DeviceInterface>& interfaces() const { return interfaces_; }
    // The interface of a path, ignoring case.
    const DeviceInterface* findInterface(std::string_view path) const;

private:
    struct Entry {
        DevNode node;
        size_t parent = kNone;
        size_t firstChild = kNone;
        size_t lastChild = kNone;
        size_t nextSibling = kNone;
    };
    std::vector<Entry> nodes_;
    std::map<std::string, size_t> byId_;  // upper-cased instance id
    std::vector<DeviceInterface> interfaces_;
    std::map<std::string, size_t> byPath_;  // upper-cased path: index in interfaces_
};

// The interface class's GUID as interface paths end in it, lower case
// ("{53f56307-b6bf-11d0-94f2-00a0c91efb8b}").
std::string_view interfaceClassText(InterfaceClass kind);
// "\\?\" + the instance id with "\" as "#", lower case, "#" + the class text.
std::string interfacePath(std::string_view instanceId, InterfaceClass kind);
// The instance id an interface path of that class names; none when the text
// is no such path.
std::optional<std::string> instanceIdOfPath(std::string_view path, InterfaceClass kind);

} // namespace sim
