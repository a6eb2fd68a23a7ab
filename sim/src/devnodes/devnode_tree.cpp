/*
 * Builds a tree of device nodes in one vector, linked by parent, first-child, last-child and
 * next-sibling indices. Nodes are looked up by instance id and interfaces by path, both without
 * regard to case. It also converts between an instance id and its interface path for either of two
 * interface classes.
 */
#include <utility>

#include "../ascii.h"
#include "sim/devnodes.h"

namespace sim {

DevNodeTree::DevNodeTree() {
    Entry root;
    root.node.instanceId = "HTREE\\ROOT\\0";
    byId_.emplace(root.node.instanceId, kRoot);
    nodes_.push_back(std::move(root));
}

bool DevNodeTree::add(size_t parent, DevNode node, size_t* index) {
    const size_t at = nodes_.size();
    // The duplicate check runs before anything is stored, so a refused id leaves the tree
    // unchanged. The new node's index is the vector size before the push.
    if (!byId_.emplace(asciiUpper(node.instanceId), at).second) {
        return false;
    }
    Entry entry;
    entry.node = std::move(node);
    entry.parent = parent;
    nodes_.push_back(std::move(entry));
    Entry& up = nodes_[parent];
    // Appending through lastChild keeps children in the order they were added.
    if (up.lastChild == kNone) {
        up.firstChild = at;
    } else {
        nodes_[up.lastChild].nextSibling = at;
    }
    up.lastChild = at;
    if (index != nullptr) {
        *index = at;
    }
    return true;
}

std::optional<size_t> DevNodeTree::locate(std::string_view instanceId) const {
    const auto it = byId_.find(asciiUpper(std::string(instanceId)));
    if (it == byId_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void DevNodeTree::setProperties(size_t index, DevNode node) {
    // The stored instance id is kept, so the id index stays in step with the node.
    node.instanceId = nodes_[index].node.instanceId;
    nodes_[index].node = std::move(node);
}

void DevNodeTree::addInterface(DeviceInterface entry) {
    byPath_.emplace(asciiUpper(entry.path), interfaces_.size());
    interfaces_.push_back(std::move(entry));
}

const DeviceInterface* DevNodeTree::findInterface(std::string_view path) const {
    const auto it = byPath_.find(asciiUpper(std::string(path)));
    return it == byPath_.end() ? nullptr : &interfaces_[it->second];
}

std::string_view interfaceClassText(InterfaceClass kind) {
    return kind == InterfaceClass::StoragePort ? "{2accfe60-c130-11d2-b082-00a0c91efb8b}"
                                               : "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
}

std::string interfacePath(std::string_view instanceId, InterfaceClass kind) {
    // For example, "PCI\VEN_1000" becomes "\\?\pci#ven_1000#" followed by the class text.
    std::string path = "\\\\?\\";
    for (char c : instanceId) {
        path += c == '\\' ? '#' : asciiLower(c);
    }
    return path + "#" + std::string(interfaceClassText(kind));
}

std::optional<std::string> instanceIdOfPath(std::string_view path, InterfaceClass kind) {
    const std::string suffix = "#" + std::string(interfaceClassText(kind));
    const std::string lower = asciiLower(std::string(path));
    // At least one character must lie between prefix and suffix, and both are matched without
    // regard to case. The id comes back in upper case, with each "#" as "\".
    if (lower.size() <= 4 + suffix.size() || lower.compare(0, 4, "\\\\?\\") != 0 ||
        lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::nullopt;
    }
    std::string id;
    for (char c : path.substr(4, path.size() - 4 - suffix.size())) {
        id += c == '#' ? '\\' : asciiUpper(c);
    }
    return id;
}

} // namespace sim
