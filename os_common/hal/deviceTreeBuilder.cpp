/*
 * Rebuilds the device tree below a root from what the storage interface reports, reusing old nodes
 * of the same interface whose ids reappear. build fixes the order: the old nodes become the pool,
 * prepareReuse drops other interfaces' nodes from it, the interface is reenumerated, then children
 * are linked depth-first and associates bottom-up. createDevice alone claims an old node or makes
 * a new one, and knownNodes and unclaimedNodes are the state all the steps share. A successful
 * build deletes the old nodes left unclaimed; a failed one deletes the unclaimed nodes and those
 * left without a parent.
 */
#include "os_common/hal/deviceTreeBuilder.h"

#include <set>

#include "os_common/hal/storageApiInterface.h"

namespace hal {

namespace {

constexpr const char* kFile = "os_common\\hal\\deviceTreeBuilder";

// Finds the node of an id in an id-ordered device set.
DeviceBase* lookUp(const DeviceSet& nodes, const std::string& id)
{
    // A temporary node holding only the id serves as the search key; the set's id ordering makes a
    // stored node of that id compare equal to it.
    const DeviceBase probe(id, nullptr);
    const auto found = nodes.find(const_cast<DeviceBase*>(&probe));
    return found == nodes.end() ? nullptr : *found;
}

// Removes exactly this node: a set may hold another node of the same id (a
// node of another interface that is waiting to be freed).
void eraseNode(DeviceSet& nodes, DeviceBase* node)
{
    const auto found = nodes.find(node);
    if (found != nodes.end() && *found == node) {
        nodes.erase(found);
    }
}

}  // namespace

template <typename Family>
DeviceTreeBuilder<Family>::DeviceTreeBuilder(StorageApiInterface* hwInterface) : hwInterface(hwInterface)
{
    if (hwInterface == nullptr) {
        throw InvalidNullHwInterfaceException(kFile);
    }
}

template <typename Family>
void DeviceTreeBuilder<Family>::build(DeviceBase* root)
{
    // The previous tree's nodes form the pool that reappearing ids resolve to; prepareReuse must
    // run before any lookup so that nodes of another interface are never handed out.
    knownNodes = root->disassociateTree();
    prepareReuse();
    try {
        hwInterface->reenumerateAll();
        addChildren(root);
        addAssociates(root);
    } catch (...) {
        // The nodes in the tree stay; those left in no tree are freed.
        freeOrphans();
        throw;
    }
    freeUnused();
}

template <typename Family>
void DeviceTreeBuilder<Family>::prepareReuse()
{
    // The copy is taken before filtering, so nodes of another interface stay unclaimed and are
    // deleted by freeUnused at the end of a successful build.
    unclaimedNodes = knownNodes;
    // Nodes of another interface are never reused.
    for (auto it = knownNodes.begin(); it != knownNodes.end();) {
        if ((*it)->getInterface() != hwInterface) {
            it = knownNodes.erase(it);
        } else {
            ++it;
        }
    }
}

template <typename Family>
void DeviceTreeBuilder<Family>::addChildren(DeviceBase* node)
{
    StorageApiInterface::IdSet ids;
    hwInterface->collectDeviceIds(node->getId(), "", ids);
    for (const std::string& id : ids) {
        const std::string type = hwInterface->getAttribute(id, hwInterface->AttrType);
        // A controller id met a second time throws. For example, a controller reported under two
        // parents is created or claimed on the first visit, so on the second visit findNode
        // returns it while isUnclaimed does not. Other device types are linked again under each
        // parent that reports them.
        const DeviceBase* linked = findNode(id);
        // Linked earlier in this build: found, but not an old node still unclaimed.
        if (linked != nullptr && isUnclaimed(id) != linked && type == hwInterface->CtrlAttrNameType) {
            throw DuplicateDeviceException(kFile) << "Duplicate Device: " << node->getPath() << "/" << id
                                                  << " already in tree @ " << linked->getPath();
        }
        // Recursing right after linking puts the whole subtree in place before the next sibling is
        // visited.
        DeviceBase* child = createDevice(id);
        node->addChild(child);
        addChildren(child);
    }
}

template <typename Family>
void DeviceTreeBuilder<Family>::addAssociates(DeviceBase* node)
{
    // Children come first, so the entire tree exists before any associate is resolved and
    // associated ids reuse its nodes; ids not in the tree get new nodes without a parent.
    for (DeviceBase* child : node->getChildren()) {
        addAssociates(child);
    }
    StorageApiInterface::IdSet ids;
    hwInterface->collectAssociatedIds(node->getId(), ids);
    for (const std::string& id : ids) {
        node->addAssociate(createDevice(id));
    }
}

template <typename Family>
DeviceBase* DeviceTreeBuilder<Family>::createDevice(const std::string& id)
{
    // Claiming removes this exact node from unclaimedNodes, so freeUnused keeps it; a new node
    // enters only knownNodes and is never freed after a successful build.
    if (DeviceBase* known = findNode(id)) {
        eraseNode(unclaimedNodes, known);
        return known;
    }
    const StorageApiInterface& api = *hwInterface;
    const std::string type = hwInterface->getAttribute(id, api.AttrType);
    DeviceBase* node = nullptr;
    if (type == api.PhysicalDriveAttrNameType || type == api.NonKorvexDriveAttrNameType ||
        type == api.PhysicalDrive4knAttrNameType) {
        node = new typename Family::Disk(id, hwInterface);
    } else if (type == api.CtrlAttrNameType || type == api.HbaAttrNameType ||
               type == api.HbaAttrAdapterTypeValueGeneric || type == api.HbaAttrAdapterTypeValueCsmi ||
               type == api.HbaAttrAdapterTypeValueNVMe) {
        node = new typename Family::Ctrl(id, hwInterface);
    } else if (type == api.SEPAttrNameType) {
        node = new typename Family::SEP(id, hwInterface);
    } else {
        // Unlisted types still get a node, of the base class, whose supportsFlashKind answers
        // false for every kind.
        node = new FlashDeviceBase(id, hwInterface);
    }
    knownNodes.insert(node);
    return node;
}

template <typename Family>
DeviceBase* DeviceTreeBuilder<Family>::findNode(const std::string& id) const
{
    return lookUp(knownNodes, id);
}

template <typename Family>
DeviceBase* DeviceTreeBuilder<Family>::isUnclaimed(const std::string& id) const
{
    return lookUp(unclaimedNodes, id);
}

template <typename Family>
void DeviceTreeBuilder<Family>::freeUnused()
{
    for (DeviceBase* node : unclaimedNodes) {
        eraseNode(knownNodes, node);
    }
    for (DeviceBase* node : unclaimedNodes) {
        delete node;
    }
    unclaimedNodes.clear();
}

template <typename Family>
void DeviceTreeBuilder<Family>::freeOrphans()
{
    // Held by address: an old node and a new one may share an id.
    std::set<DeviceBase*> orphans(unclaimedNodes.begin(), unclaimedNodes.end());
    // Parentless nodes include new associate-only nodes and old nodes never linked again; all are
    // taken out of both sets before any is deleted.
    for (DeviceBase* node : knownNodes) {
        if (node->parent == nullptr) {
            orphans.insert(node);
        }
    }
    for (DeviceBase* node : orphans) {
        eraseNode(knownNodes, node);
        eraseNode(unclaimedNodes, node);
    }
    for (DeviceBase* node : orphans) {
        delete node;
    }
}

// Explicit instantiation for the FlashDevice family, matching the extern declaration in the
// header.
template class DeviceTreeBuilder<FlashDevice>;

} // namespace hal
