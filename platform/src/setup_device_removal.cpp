/*
 * Maps setup class names to GUIDs from a fixed table, creates empty device sets, adds existing
 * nodes to a set by instance id, and removes devices. A set keeps the tree it was made with, so
 * SetupDiOpenDeviceInfoW looks nodes up in that snapshot. SetupDiRemoveDevice instead looks in the
 * currently stored tree, stores a copy rebuilt without the node's subtree, and drops the device's
 * Enum key from the registry store.
 */
#include "platform/setup_device_removal.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device_sets.h"
#include "platform/thread.h"
#include "registry_store.h"
#include "scheduler.h"
#include "sim/devnodes.h"
#include "sim/topology.h"
#include "text.h"

using plat::detail::DeviceCall;
using plat::detail::DeviceSet;
using plat::detail::failSetupCall;
using plat::detail::noteCall;
using plat::detail::OpenSets;
using plat::detail::SetDevice;

namespace {

struct NamedClass {
    std::u16string_view name;
    GUID guid;
};

// Class names resolve by case-insensitive match against this table only.
constexpr NamedClass kClasses[] = {
    {u"LegacyDriver", GUID_DEVCLASS_LEGACYDRIVER},
    {u"SCSIAdapter", GUID_DEVCLASS_SCSIADAPTER},
    {u"hdc", GUID_DEVCLASS_HDC},
    {u"DiskDrive", GUID_DEVCLASS_DISKDRIVE},
};

// The tree without the node at `removed` and the nodes below it; the other
// nodes keep their order and their interfaces.
std::shared_ptr<sim::DevNodeTree> treeWithout(const sim::DevNodeTree& tree, size_t removed) {
    auto kept = std::make_shared<sim::DevNodeTree>();
    // Maps each old index to its new one, with kNone for dropped nodes. Tree order visits a parent
    // before its children, so moved[parent] is already set when a child is added.
    std::vector<size_t> moved(tree.size(), sim::DevNodeTree::kNone);
    moved[sim::DevNodeTree::kRoot] = sim::DevNodeTree::kRoot;
    // The removed node's children are passed over with it.
    for (size_t at = tree.firstChild(sim::DevNodeTree::kRoot); at != sim::DevNodeTree::kNone;
         at = plat::detail::nextInTreeOrder(tree, at, at != removed)) {
        if (at != removed) {
            kept->add(moved[tree.parent(at)], tree.node(at), &moved[at]);
        }
    }
    // Interfaces of dropped nodes are discarded; the rest are re-pointed at their nodes' new
    // indexes.
    for (sim::DeviceInterface entry : tree.interfaces()) {
        if (moved[entry.node] != sim::DevNodeTree::kNone) {
            entry.node = moved[entry.node];
            kept->addInterface(std::move(entry));
        }
    }
    return kept;
}

} // namespace

BOOL SetupDiClassGuidsFromNameW(PCWSTR className, GUID* list, DWORD listSize, PDWORD requiredSize) {
    noteCall(__func__);
    // A null list with size zero is a size query: it reports the match count and fails with
    // ERROR_INSUFFICIENT_BUFFER when there is at least one match.
    if (className == nullptr || requiredSize == nullptr || (list == nullptr && listSize != 0)) {
        return failSetupCall(ERROR_INVALID_PARAMETER);
    }
    DWORD found = 0;
    for (const NamedClass& named : kClasses) {
        if (plat::detail::equalsIgnoringCase(named.name, className)) {
            // Every match is counted, but only matches that fit are written, so requiredSize holds
            // the full count.
            if (found < listSize) {
                list[found] = named.guid;
            }
            ++found;
        }
    }
    *requiredSize = found;
    return found > listSize ? failSetupCall(ERROR_INSUFFICIENT_BUFFER) : TRUE;
}

HDEVINFO SetupDiCreateDeviceInfoList(const GUID* classGuid, HWND) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        failSetupCall(ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_shared<DeviceSet>();
    // The set starts empty but holds the current tree, against which later opens look nodes up.
    set->tree = sim::storage()->devNodes();
    if (classGuid != nullptr) {
        set->setupClass = *classGuid;
    }
    return OpenSets::instance().add(std::move(set));
}

BOOL SetupDiOpenDeviceInfoW(HDEVINFO handle, PCWSTR instanceId, HWND, DWORD flags, PSP_DEVINFO_DATA device) {
    noteCall(__func__);
    const auto set = plat::detail::setCall(handle);
    if (!set) {
        return FALSE;
    }
    if ((flags & ~(DIOD_INHERIT_CLASSDRVS | DIOD_CANCEL_REMOVE)) != 0) {
        return failSetupCall(ERROR_INVALID_FLAGS);
    }
    if (instanceId == nullptr) {
        return failSetupCall(ERROR_INVALID_PARAMETER);
    }
    if (device != nullptr && device->cbSize != sizeof(SP_DEVINFO_DATA)) {
        return failSetupCall(ERROR_INVALID_USER_BUFFER);
    }
    // The lookup uses the set's own tree snapshot, not the currently stored tree.
    const auto node = set->tree->locate(plat::detail::utf16ToUtf8(instanceId));
    if (!node) {
        return failSetupCall(ERROR_NO_SUCH_DEVINST);
    }
    const std::optional<GUID> setupClass = plat::detail::setupClassOf(set->tree->node(*node));
    // A set with a class accepts only nodes whose class is known and equal to it.
    if (set->setupClass && (!setupClass || !(*setupClass == *set->setupClass))) {
        return failSetupCall(ERROR_CLASS_MISMATCH);
    }
    size_t index = 0;
    // Opening the same node twice reports the existing element instead of adding a second one.
    while (index < set->devices.size() && set->devices[index].node != *node) {
        ++index;
    }
    if (index == set->devices.size()) {
        SetDevice added;
        added.node = *node;
        added.setupClass = setupClass;
        set->devices.push_back(added);
    }
    if (device != nullptr) {
        plat::detail::describeDevice(*set, index, device);
    }
    return TRUE;
}

BOOL SetupDiRemoveDevice(HDEVINFO handle, PSP_DEVINFO_DATA device) {
    noteCall(__func__);
    DeviceCall call;
    if (!plat::detail::deviceCall(handle, device, &call)) {
        return FALSE;
    }
    // The root node cannot be removed.
    if (call.device->node == sim::DevNodeTree::kRoot) {
        return failSetupCall(ERROR_INVALID_PARAMETER);
    }
    const std::shared_ptr<sim::Storage> storage = sim::storage();
    const auto present = storage->devNodes();
    // The currently stored tree is searched, since the set's snapshot may still show a node that
    // has already gone; if it has gone, the element is still marked removed.
    const auto node = present->locate(call.node->instanceId);
    if (!node) {
        call.device->removed = true;
        return failSetupCall(ERROR_NO_SUCH_DEVINST);
    }
    // The node is removed with its whole subtree, and the Enum key is dropped from the registry
    // store under its upper-cased path.
    storage->setDevNodes(treeWithout(*present, *node));
    const std::u16string enumKey = u"SYSTEM\\CURRENTCONTROLSET\\ENUM\\" + plat::detail::upper(plat::detail::utf8ToUtf16(call.node->instanceId));
    plat::detail::RegistryStore::instance().removeTree(enumKey);
    call.device->removed = true;
    return TRUE;
}
