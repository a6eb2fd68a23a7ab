/*
 * Gives each device node its attributes through a storage interface, looked up by the node's id,
 * and links nodes into a tree of children plus looser associates. getDeviceType maps the type
 * attribute to a code. The firmware, model, product-id and CPLD getters use that code to choose
 * which attribute to read. addChild and addAssociate set each linked node's host from the node it
 * is linked under. The collect, disassociate, delete and refresh walks go down from a node through
 * both kinds of link, and teardown must start at a node with no parent.
 */
#include "os_common/hal/deviceBase.h"

#include <algorithm>
#include <sstream>

#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/storageApiInterface.h"

namespace hal {

namespace {
constexpr const char* kFile = "..\\os_common\\hal\\deviceBase";
}

// A host-type node is its own host from construction; any other node gets a host only when linked.
DeviceBase::DeviceBase(std::string id, StorageApiInterface* hwInterface) : id(std::move(id)), hwInterface(hwInterface)
{
    if (isHostType()) {
        host = this;
    }
}

DeviceBase::~DeviceBase() = default;

std::string DeviceBase::getAttribute(const std::string& identifier) const
{
    if (hwInterface == nullptr) {
        throw UseOfNullInterfaceException(kFile, 572);
    }
    return hwInterface->getAttribute(id, identifier);
}

std::string DeviceBase::getAttributeByName(const std::string& identifier) const
{
    return getAttribute(identifier);
}

std::string DeviceBase::getAttributeByName(const char* identifier) const
{
    // A null name asks for the empty identifier instead of failing.
    return getAttribute(identifier != nullptr ? std::string(identifier) : std::string());
}

int32_t DeviceBase::getAttributeAsInt(const std::string& identifier) const
{
    std::istringstream stream(getAttribute(identifier));
    int32_t value = 0;
    // Text that does not start with a number gives 0, so it cannot be told apart from a real 0.
    // For example, "12ab" gives 12.
    if (!(stream >> value)) {
        return 0;
    }
    return value;
}

int32_t DeviceBase::getDeviceType() const
{
    if (hwInterface == nullptr) {
        return DeviceTypeUnknown;
    }
    const StorageApiInterface& api = *hwInterface;
    // The type is fetched again on every call, and each getter below calls this each time it is
    // used.
    const std::string type = getAttribute(api.AttrType);
    const std::pair<const std::string*, int32_t> table[] = {
        {&api.HbaAttrNameType, DeviceTypeGenericHba},
        {&api.HbaAttrAdapterTypeValueGeneric, DeviceTypeGenericHba},
        {&api.HbaAttrAdapterTypeValueCsmi, DeviceTypeCsmiHba},
        {&api.HbaAttrAdapterTypeValueNVMe, DeviceTypeNvmeHba},
        {&api.CtrlAttrNameType, DeviceTypeArrayController},
        {&api.ExpanderAttrNameType, DeviceTypeExpander},
        {&api.EnclosureAttrNameType, DeviceTypeEnclosure},
        {&api.DriveCageAttrNameType, DeviceTypeDriveCage},
        {&api.PhysicalDriveAttrNameType, DeviceTypePhysicalDrive},
        {&api.SEPAttrNameType, DeviceTypeSep},
        {&api.NonKorvexDriveAttrNameType, DeviceTypeNonKorvexDrive},
        {&api.PhysicalDrive4knAttrNameType, DeviceTypePhysicalDrive4kn},
        {&api.ArrayAttrNameType, DeviceTypeArray},
        {&api.LunAttrNameType, DeviceTypeLogicalDrive},
        {&api.MirrorGroupAttrNameType, DeviceTypeMirrorGroup},
        {&api.ParityGroupAttrNameType, DeviceTypeParityGroup},
        {&api.PortAttrNameType, DeviceTypePort},
    };
    // The first match wins, so a type equal to two entries maps to the earlier one.
    for (const auto& [identifier, code] : table) {
        if (type == *identifier) {
            return code;
        }
    }
    return DeviceTypeUnknown;
}

std::string DeviceBase::getFirmwareVersion() const
{
    if (hwInterface == nullptr) {
        return {};
    }
    const StorageApiInterface& api = *hwInterface;
    switch (getDeviceType()) {
    case DeviceTypeExpander:
        return getAttribute(api.ExpanderAttrFirmware);
    case DeviceTypeSep:
        return getAttribute(api.SEPAttrFirmware);
    case DeviceTypeEnclosure:
        return getAttribute(api.EnclosureAttrFirmware);
    case DeviceTypePhysicalDrive:
    case DeviceTypePhysicalDrive4kn:
    case DeviceTypeNonKorvexDrive:
        return getAttribute(api.PhysicalDriveAttrFirmware);
    case DeviceTypeDriveCage:
        return getAttribute(api.DriveCageAttrFirmware);
    case DeviceTypeGenericHba:
    case DeviceTypeCsmiHba:
    case DeviceTypeNvmeHba:
    case DeviceTypeArrayController:
        return getAttribute(api.CtrlAttrFirmware);
    default:
        return {};
    }
}

std::string DeviceBase::getModel() const
{
    if (hwInterface == nullptr) {
        return {};
    }
    const StorageApiInterface& api = *hwInterface;
    switch (getDeviceType()) {
    case DeviceTypeSep:
        return getAttribute(api.SEPAttrProduct);
    case DeviceTypeEnclosure:
        return getAttribute(api.EnclosureAttrMarketName);
    case DeviceTypePhysicalDrive:
    case DeviceTypePhysicalDrive4kn:
    case DeviceTypeNonKorvexDrive: {
        // The vendor word before the first space is dropped.
        const std::string model = getAttribute(api.PhysicalDriveAttrModel);
        const size_t space = model.find(' ');
        // Example: "ACME X123" gives "X123". A model with no space is returned whole and
        // untrimmed.
        return space == std::string::npos ? model : trim(model.substr(space));
    }
    case DeviceTypeGenericHba:
    case DeviceTypeCsmiHba:
    case DeviceTypeNvmeHba:
        return getAttribute(api.HbaAttrMarketName);
    case DeviceTypeArrayController:
        return getAttribute(api.CtrlAttrMarketName);
    default:
        return {};
    }
}

std::string DeviceBase::getProductId() const
{
    if (hwInterface == nullptr) {
        return {};
    }
    switch (getDeviceType()) {
    case DeviceTypeGenericHba:
    case DeviceTypeCsmiHba:
    case DeviceTypeNvmeHba:
        return getAttribute(hwInterface->HbaAttrPciDeviceID);
    case DeviceTypeArrayController: {
        // The subsystem id with its two halves exchanged.
        const std::string subsystem = trim(getAttribute(hwInterface->CtrlAttrSubSystemIdHex));
        // Example: "12345678" gives "56781234". Any other length comes back trimmed but otherwise
        // unchanged.
        return subsystem.size() == 8 ? subsystem.substr(4, 4) + subsystem.substr(0, 4) : subsystem;
    }
    default:
        // For every other type, the model serves as the product id.
        return getModel();
    }
}

std::string DeviceBase::getCpldRevision() const
{
    if (hwInterface == nullptr || getDeviceType() != DeviceTypeArrayController) {
        return {};
    }
    return getAttribute(hwInterface->CtrlAttrCPLDRevision);
}

void DeviceBase::applyHostRule(DeviceBase* linkedUnder)
{
    // A host-type node is its own host; under a host-type node, that node is the host; otherwise
    // the host is inherited. Because of this, nodes linked below this one earlier keep the host
    // they had then, so linking top-down carries hosts to the leaves.
    if (isHostType()) {
        host = this;
    } else if (linkedUnder->isHostType()) {
        host = linkedUnder;
    } else {
        host = linkedUnder->host;
    }
}

DeviceBase* DeviceBase::addChild(DeviceBase* node)
{
    if (node == nullptr) {
        throw InvalidNullPointerException(kFile, 1009);
    }
    if (node == this || node->id == id) {
        throw RecursiveParentChildException(kFile, 1012) << "Recursive loop parent<->child device " << id;
    }
    // The set is ordered by id, so a child of the same id is found by lookup.
    const DeviceBase probe(node->id, nullptr);
    if (children.count(const_cast<DeviceBase*>(&probe)) != 0) {
        throw DuplicateChildException(kFile, 1015) << "Adding second child device ID " << node->id << " to device " << id;
    }
    node->parent = this;
    node->applyHostRule(this);
    children.insert(node);
    return node;
}

DeviceBase* DeviceBase::addAssociate(DeviceBase* node)
{
    if (node == nullptr) {
        throw InvalidNullPointerException(kFile, 989);
    }
    if (node == this || node->id == id) {
        throw RecursiveParentChildException(kFile, 992) << "Recursive loop parent<->child device " << id;
    }
    // An associate keeps any parent it already has. Only an unparented node takes this one as its
    // parent.
    if (node->parent == nullptr) {
        node->parent = this;
    }
    node->applyHostRule(this);
    // The result of insert is ignored, so linking the same node again adds nothing and raises no
    // error.
    associates.insert(node);
    return node;
}

uint32_t DeviceBase::countSubtree() const
{
    // Counts this node plus its children, recursively; associates are not counted.
    uint32_t count = 1;
    for (const DeviceBase* child : children) {
        count += child->countSubtree();
    }
    return count;
}

void DeviceBase::collectSubtree(DeviceSet& nodes) const
{
    for (DeviceBase* associate : associates) {
        // Inserting before recursing means a node already in the set is not walked again. That
        // stops cycles and visits once a node reached both as child and associate. The starting
        // node is included only if it is reached through a link.
        if (nodes.insert(associate).second) {
            associate->collectSubtree(nodes);
        }
    }
    for (DeviceBase* child : children) {
        if (nodes.insert(child).second) {
            child->collectSubtree(nodes);
        }
    }
}

std::string DeviceBase::getPath() const
{
    if (parent == nullptr) {
        return "/" + id;
    }
    std::vector<std::string> ids;
    // Walks parent links up to the root, so the ids come out leaf first and are then reversed.
    for (const DeviceBase* node = this; node != nullptr; node = node->parent) {
        ids.push_back(node->id);
    }
    std::reverse(ids.begin(), ids.end());
    return joinStrings(ids, "/");
}

DeviceSet DeviceBase::disassociateTree()
{
    if (parent != nullptr) {
        throw NonRootTreeDeleteException(kFile, 915) << "Tried to disassociate nodes from non-Root device " << id;
    }
    DeviceSet nodes;
    collectSubtree(nodes);
    // Every collected node has all its links cut, so none points at another afterwards. The
    // returned set is what the caller still has to dispose of.
    for (DeviceBase* node : nodes) {
        node->children.clear();
        node->associates.clear();
        node->parent = nullptr;
        node->host = nullptr;
    }
    children.clear();
    associates.clear();
    host = nullptr;
    return nodes;
}

void DeviceBase::deleteTree()
{
    if (parent != nullptr) {
        throw NonRootTreeDeleteException(kFile, 897) << "Tried to delete tree from non-Root device " << id;
    }
    DeviceSet nodes;
    collectSubtree(nodes);
    // Nodes are deleted from a set gathered beforehand, so no tree links are walked while
    // destructors run.
    for (DeviceBase* node : nodes) {
        delete node;
    }
    children.clear();
    associates.clear();
    host = nullptr;
}

DeviceSet DeviceBase::find(const DeviceFinder& finder)
{
    return finder.find(this);
}

DeviceSet DeviceBase::findAll(std::vector<const DeviceFinder*> finders)
{
    DeviceSet found;
    // All finders add into one set, so a node matched by two finders appears once; null finders
    // are skipped.
    for (const DeviceFinder* finder : finders) {
        if (finder != nullptr) {
            finder->collect(this, found);
        }
    }
    return found;
}

void DeviceBase::refreshSubtree()
{
    // Each child refreshes its own subtree before itself. Associates are refreshed without
    // descending into their links, and this node itself is not refreshed.
    for (DeviceBase* child : children) {
        child->refreshSubtree();
        if (child->hwInterface != nullptr) {
            child->hwInterface->refreshDevice(child->id);
        }
    }
    for (DeviceBase* associate : associates) {
        if (associate->hwInterface != nullptr) {
            associate->hwInterface->refreshDevice(associate->id);
        }
    }
}

void DeviceBase::refreshAndReenumerate()
{
    refreshSubtree();
    // This node is re-enumerated only after its whole subtree has been refreshed.
    if (hwInterface != nullptr) {
        hwInterface->reenumerateDevice(id);
    }
}

} // namespace hal
