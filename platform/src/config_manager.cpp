/*
 * Answers the Windows configuration manager calls from the device node tree of the simulated
 * storage. Each call takes a fresh shared snapshot of the tree and reads only that, so within one
 * call the tree stays consistent. Node handles are node indexes plus one, so handle 0 never names
 * a node. The node calls share one check routine, and the property calls share one answer routine
 * that serves both the size query and the fetch. Interface lists are UTF-16 strings that end in a
 * double NUL and are built per GUID class.
 */
#include "platform/config_manager.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "scheduler.h"
#include "sim/devnodes.h"
#include "text.h"

using plat::detail::noteCall;

namespace {

std::shared_ptr<const sim::DevNodeTree> tree() { return sim::storage()->devNodes(); }

// Only the storage port and disk interface classes are known; any other GUID lists no interfaces.
std::optional<sim::InterfaceClass> interfaceClass(const GUID& guid) {
    if (guid == GUID_DEVINTERFACE_STORAGEPORT) {
        return sim::InterfaceClass::StoragePort;
    }
    if (guid == GUID_DEVINTERFACE_DISK) {
        return sim::InterfaceClass::Disk;
    }
    return std::nullopt;
}

// NUL-terminated paths and one more NUL: the present interfaces of a class,
// of one device when `deviceId` names one, in the order the machine lists them.
std::u16string interfaceList(const GUID& guid, DEVINSTID_W deviceId) {
    const auto kind = interfaceClass(guid);
    const auto nodes = tree();
    std::optional<size_t> device;
    // A device id that names no node leaves device empty, so the filtered list is empty rather
    // than unfiltered.
    const bool filtered = deviceId != nullptr && deviceId[0] != 0;
    if (filtered) {
        device = nodes->locate(plat::detail::utf16ToUtf8(deviceId));
    }
    std::u16string list;
    for (const sim::DeviceInterface& entry : nodes->interfaces()) {
        if (kind && entry.kind == *kind && (!filtered || (device && entry.node == *device))) {
            list += plat::detail::utf8ToUtf16(entry.path);
            list += u'\0';
        }
    }
    // The closing NUL is always added. Two paths A and B give A, NUL, B, NUL, NUL, a length of 5,
    // and no match gives a lone NUL, a length of 1.
    list += u'\0';
    return list;
}

struct Property {
    DEVPROPTYPE type;
    std::vector<BYTE> bytes;
};

Property text(const std::string& value) {
    std::u16string wide = plat::detail::utf8ToUtf16(value);
    // Strings are stored as UTF-16 with their terminating NUL and sized in bytes: "PCI" takes 8
    // bytes.
    wide += u'\0';
    Property p{DEVPROP_TYPE_STRING, std::vector<BYTE>(wide.size() * sizeof(char16_t))};
    std::memcpy(p.bytes.data(), wide.data(), p.bytes.size());
    return p;
}

std::optional<Property> text(const std::optional<std::string>& value) {
    // A field with no value gives no property, which answerProperty reports as CR_NO_SUCH_VALUE.
    return value ? std::optional<Property>(text(*value)) : std::nullopt;
}

std::optional<Property> nodeProperty(const sim::DevNode& node, const DEVPROPKEY& key) {
    if (key == DEVPKEY_Device_InstanceId) {
        return text(node.instanceId);
    }
    if (key == DEVPKEY_Device_DeviceDesc) {
        return text(node.description);
    }
    if (key == DEVPKEY_Device_Service) {
        return text(node.service);
    }
    if (key == DEVPKEY_Device_DriverVersion) {
        return text(node.driverVersion);
    }
    if (key == DEVPKEY_Device_LocationInfo) {
        return text(node.location);
    }
    // An empty hardware id list counts as no value rather than an empty multi-string.
    if (key == DEVPKEY_Device_HardwareIds && !node.hardwareIds.empty()) {
        std::u16string list;
        for (const std::string& id : node.hardwareIds) {
            list += plat::detail::utf8ToUtf16(id);
            list += u'\0';
        }
        list += u'\0';
        Property p{DEVPROP_TYPE_STRING_LIST, std::vector<BYTE>(list.size() * sizeof(char16_t))};
        std::memcpy(p.bytes.data(), list.data(), p.bytes.size());
        return p;
    }
    if (key == DEVPKEY_Device_UINumber && node.uiNumber) {
        Property p{DEVPROP_TYPE_UINT32, std::vector<BYTE>(sizeof(uint32_t))};
        // Copied as four bytes in host byte order.
        std::memcpy(p.bytes.data(), &*node.uiNumber, sizeof(uint32_t));
        return p;
    }
    return std::nullopt;
}

bool propertyPointersGood(const DEVPROPKEY* key, const DEVPROPTYPE* type, const BYTE* buffer, const ULONG* size) {
    // A null buffer is allowed only with a size of 0, which is the size query.
    return key != nullptr && type != nullptr && size != nullptr && (buffer != nullptr || *size == 0);
}

// The size query and the fetch of a property, as both property calls answer.
CONFIGRET answerProperty(const std::optional<Property>& property, DEVPROPTYPE* type, BYTE* buffer, PULONG size) {
    if (!property) {
        *type = DEVPROP_TYPE_EMPTY;
        *size = 0;
        return CR_NO_SUCH_VALUE;
    }
    *type = property->type;
    const ULONG needed = static_cast<ULONG>(property->bytes.size());
    // The type is reported even when the buffer is too small. Example: asking for an 8-byte string
    // with a null buffer and size 0 returns CR_BUFFER_SMALL with size 8; a second call with 8
    // bytes copies it.
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return CR_BUFFER_SMALL;
    }
    std::memcpy(buffer, property->bytes.data(), needed);
    *size = needed;
    return CR_SUCCESS;
}

// Handles count from 1 so that 0 can mean no node in outputs.
DEVINST handleOf(size_t index) { return static_cast<DEVINST>(index + 1); }

// A call on one node after the checks Windows makes, in its order: the
// thread may do I/O, the pointers are good, no flags, the handle names a
// node (handles count from 1).
struct NodeCall {
    CONFIGRET result = CR_SUCCESS;
    std::shared_ptr<const sim::DevNodeTree> nodes;
    size_t index = 0;
};

NodeCall nodeCall(DEVINST node, bool pointersGood, ULONG flags) {
    NodeCall call;
    // Checks run in this order, so a thread that may not do I/O gets CR_FAILURE even with null
    // pointers.
    if (!plat::mayPerformIo()) {
        call.result = CR_FAILURE;
    } else if (!pointersGood) {
        call.result = CR_INVALID_POINTER;
    } else if (flags != 0) {
        call.result = CR_INVALID_FLAG;
    } else {
        call.nodes = tree();
        // With three nodes, handles 1 to 3 are valid, and 0 or 4 give CR_INVALID_DEVNODE; index is
        // used only when the result is success.
        call.result = node == 0 || node > call.nodes->size() ? CR_INVALID_DEVNODE : CR_SUCCESS;
        call.index = node - 1;
    }
    return call;
}

// A walk to a relative of `node`.
CONFIGRET relative(PDEVINST out, DEVINST node, ULONG flags, size_t (sim::DevNodeTree::*step)(size_t) const) {
    // The output is cleared before any check, so a failure leaves 0 in it.
    if (out != nullptr) {
        *out = 0;
    }
    const NodeCall call = nodeCall(node, out != nullptr, flags);
    if (call.result != CR_SUCCESS) {
        return call.result;
    }
    // The step is a DevNodeTree member function, so parent, first child and next sibling all take
    // this path.
    const size_t next = ((*call.nodes).*step)(call.index);
    if (next == sim::DevNodeTree::kNone) {
        return CR_NO_SUCH_DEVNODE;
    }
    *out = handleOf(next);
    return CR_SUCCESS;
}

} // namespace

CONFIGRET CM_Get_Device_Interface_List_SizeW(PULONG length, const GUID* interfaceClass, DEVINSTID_W deviceId,
                                             ULONG flags) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return CR_FAILURE;
    }
    if (length == nullptr || interfaceClass == nullptr) {
        return CR_INVALID_POINTER;
    }
    *length = 0;
    if (flags != CM_GET_DEVICE_INTERFACE_LIST_PRESENT) {
        return CR_INVALID_FLAG;
    }
    *length = static_cast<ULONG>(interfaceList(*interfaceClass, deviceId).size());
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_Interface_ListW(const GUID* interfaceClass, DEVINSTID_W deviceId, PZZWSTR buffer,
                                        ULONG length, ULONG flags) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return CR_FAILURE;
    }
    if (interfaceClass == nullptr || buffer == nullptr || length == 0) {
        return CR_INVALID_POINTER;
    }
    if (flags != CM_GET_DEVICE_INTERFACE_LIST_PRESENT) {
        return CR_INVALID_FLAG;
    }
    const std::u16string list = interfaceList(*interfaceClass, deviceId);
    // A buffer that is too small gets an empty first character and no partial list.
    if (list.size() > length) {
        buffer[0] = 0;
        return CR_BUFFER_SMALL;
    }
    std::memcpy(buffer, list.data(), list.size() * sizeof(char16_t));
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_Interface_PropertyW(LPCWSTR interfacePath, const DEVPROPKEY* key, DEVPROPTYPE* type,
                                            BYTE* buffer, PULONG size, ULONG flags) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return CR_FAILURE;
    }
    if (interfacePath == nullptr || !propertyPointersGood(key, type, buffer, size)) {
        return CR_INVALID_POINTER;
    }
    if (flags != 0) {
        return CR_INVALID_FLAG;
    }
    const auto nodes = tree();
    const sim::DeviceInterface* entry = nodes->findInterface(plat::detail::utf16ToUtf8(interfacePath));
    if (entry == nullptr) {
        return CR_NO_SUCH_DEVICE_INTERFACE;
    }
    // An interface carries the instance id of its device; the device's other
    // properties are the node's.
    const bool instanceId = *key == DEVPKEY_Device_InstanceId;
    return answerProperty(instanceId ? nodeProperty(nodes->node(entry->node), *key) : std::nullopt, type, buffer,
                          size);
}

CONFIGRET CM_Locate_DevNodeW(PDEVINST node, DEVINSTID_W deviceId, ULONG flags) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return CR_FAILURE;
    }
    if (node == nullptr) {
        return CR_INVALID_POINTER;
    }
    *node = 0;
    // The output was already cleared, so a bad flag leaves 0 in it.
    if (flags != CM_LOCATE_DEVNODE_NORMAL) {
        return CR_INVALID_FLAG;
    }
    const auto nodes = tree();
    // A null or empty id locates the root node.
    if (deviceId == nullptr || deviceId[0] == 0) {
        *node = handleOf(sim::DevNodeTree::kRoot);
        return CR_SUCCESS;
    }
    const auto index = nodes->locate(plat::detail::utf16ToUtf8(deviceId));
    if (!index) {
        return CR_NO_SUCH_DEVNODE;
    }
    *node = handleOf(*index);
    return CR_SUCCESS;
}

CONFIGRET CM_Get_DevNode_PropertyW(DEVINST node, const DEVPROPKEY* key, DEVPROPTYPE* type, BYTE* buffer,
                                   PULONG size, ULONG flags) {
    noteCall(__func__);
    const NodeCall call = nodeCall(node, propertyPointersGood(key, type, buffer, size), flags);
    if (call.result != CR_SUCCESS) {
        return call.result;
    }
    return answerProperty(nodeProperty(call.nodes->node(call.index), *key), type, buffer, size);
}

CONFIGRET CM_Get_Parent(PDEVINST parent, DEVINST node, ULONG flags) {
    noteCall(__func__);
    return relative(parent, node, flags, &sim::DevNodeTree::parent);
}

CONFIGRET CM_Get_Child(PDEVINST child, DEVINST node, ULONG flags) {
    noteCall(__func__);
    return relative(child, node, flags, &sim::DevNodeTree::firstChild);
}

CONFIGRET CM_Get_Sibling(PDEVINST sibling, DEVINST node, ULONG flags) {
    noteCall(__func__);
    return relative(sibling, node, flags, &sim::DevNodeTree::nextSibling);
}

CONFIGRET CM_Get_Device_ID_Size(PULONG length, DEVINST node, ULONG flags) {
    noteCall(__func__);
    if (length != nullptr) {
        *length = 0;
    }
    const NodeCall call = nodeCall(node, length != nullptr, flags);
    if (call.result != CR_SUCCESS) {
        return call.result;
    }
    *length = static_cast<ULONG>(plat::detail::utf8ToUtf16(call.nodes->node(call.index).instanceId).size());
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_IDW(DEVINST node, PWSTR buffer, ULONG length, ULONG flags) {
    noteCall(__func__);
    const NodeCall call = nodeCall(node, buffer != nullptr && length != 0, flags);
    if (call.result != CR_SUCCESS) {
        return call.result;
    }
    const std::u16string id = plat::detail::utf8ToUtf16(call.nodes->node(call.index).instanceId);
    // An id that exactly fills the buffer is copied without a terminating NUL; only a shorter one
    // gets it.
    if (id.size() > length) {
        return CR_BUFFER_SMALL;
    }
    std::memcpy(buffer, id.data(), id.size() * sizeof(char16_t));
    if (id.size() < length) {
        buffer[id.size()] = 0;
    }
    return CR_SUCCESS;
}
