/*
 * Holds the shared helpers of the setup API's device-set calls: sorting device nodes into setup
 * classes, looking up open sets, walking the device tree and checking the SP_DEVINFO_DATA records
 * that callers pass back. A record points at a set device through Reserved, the index plus one,
 * and DevInst, the node number plus one. describeDevice writes both fields and deviceCall checks
 * both, so a zeroed record never names a device.
 */
#include "device_sets.h"

#include <string>

#include "platform/thread.h"
#include "scheduler.h"
#include "text.h"

namespace plat::detail {

std::optional<GUID> setupClassOf(const sim::DevNode& node) {
    // Upper-casing the instance ID makes the prefix test ignore case.
    const std::u16string id = upper(utf8ToUtf16(node.instanceId));
    if (id.rfind(u"ROOT\\LEGACY_", 0) == 0) {
        return GUID_DEVCLASS_LEGACYDRIVER;
    }
    if (!node.service) {
        return std::nullopt;
    }
    const std::u16string service = utf8ToUtf16(*node.service);
    if (equalsIgnoringCase(service, u"disk")) {
        return GUID_DEVCLASS_DISKDRIVE;
    }
    if (equalsIgnoringCase(service, u"ATAPI") || equalsIgnoringCase(service, u"pciide")) {
        return GUID_DEVCLASS_HDC;
    }
    // Any other named service counts as a SCSI adapter.
    return GUID_DEVCLASS_SCSIADAPTER;
}

BOOL failSetupCall(DWORD error) {
    setLastErrorInternal(error);
    return FALSE;
}

std::shared_ptr<DeviceSet> setCall(HDEVINFO handle) {
    // The last error is set through failSetupCall; its FALSE is discarded and null is returned
    // instead.
    if (!plat::mayPerformIo()) {
        failSetupCall(ERROR_GEN_FAILURE);
        return nullptr;
    }
    std::shared_ptr<DeviceSet> set = OpenSets::instance().find(handle);
    if (!set) {
        failSetupCall(ERROR_INVALID_HANDLE);
    }
    return set;
}

size_t nextInTreeOrder(const sim::DevNodeTree& tree, size_t at, bool intoChildren) {
    if (intoChildren && tree.firstChild(at) != sim::DevNodeTree::kNone) {
        return tree.firstChild(at);
    }
    // Climbs to the nearest ancestor that has a next sibling; when the climb passes the root, the
    // walk ends with kNone.
    while (at != sim::DevNodeTree::kNone && tree.nextSibling(at) == sim::DevNodeTree::kNone) {
        at = tree.parent(at);
    }
    return at == sim::DevNodeTree::kNone ? at : tree.nextSibling(at);
}

bool deviceCall(HDEVINFO handle, const SP_DEVINFO_DATA* data, DeviceCall* call) {
    call->set = setCall(handle);
    if (!call->set) {
        return false;
    }
    if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        return failSetupCall(ERROR_INVALID_USER_BUFFER);
    }
    // With Reserved at 0 the subtraction wraps, but the explicit zero test catches it first. A
    // record whose index is in range but whose DevInst names another node is refused.
    const size_t index = data->Reserved - 1;
    if (data->Reserved == 0 || index >= call->set->devices.size() ||
        data->DevInst != call->set->devices[index].node + 1) {
        return failSetupCall(ERROR_INVALID_PARAMETER);
    }
    call->device = &call->set->devices[index];
    // A removed device keeps its slot, so the indexes of later records still hold, but calls on it
    // fail.
    if (call->device->removed) {
        return failSetupCall(ERROR_NO_SUCH_DEVINST);
    }
    call->node = &call->set->tree->node(call->device->node);
    return true;
}

DWORDLONG packedVersion(const std::string& text) {
    DWORDLONG packed = 0;
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        DWORDLONG value = 0;
        // Digits are read until a non-digit, and each part keeps only its low 16 bits. Example:
        // "1.2.3" packs to 0x0001000200030000, with the missing fourth part as zero.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + static_cast<DWORDLONG>(text[at] - '0');
            ++at;
        }
        packed = (packed << 16) | (value & 0xFFFF);
        if (at < text.size() && text[at] == '.') {
            ++at;
        }
    }
    return packed;
}

void describeDevice(const DeviceSet& set, size_t index, SP_DEVINFO_DATA* data) {
    const SetDevice& device = set.devices[index];
    // A device without a setup class gets the all-zero GUID.
    data->ClassGuid = device.setupClass ? *device.setupClass : GUID{};
    data->DevInst = static_cast<DWORD>(device.node + 1);
    data->Reserved = index + 1;
}

} // namespace plat::detail
