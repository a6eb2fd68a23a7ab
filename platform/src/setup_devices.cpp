#include "platform/setup_devices.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "scheduler.h"
#include "sim/devnodes.h"
#include "sim/topology.h"
#include "text.h"

using plat::detail::noteCall;

namespace {

struct Device {
    size_t node = 0;
    std::optional<GUID> setupClass;
    DWORD flags = 0;
    DWORD flagsEx = 0;
    bool driverListBuilt = false;
};

struct DeviceSet {
    std::shared_ptr<const sim::DevNodeTree> tree;
    std::vector<Device> devices;
};

// The sets created and not destroyed yet. Handle values count up in steps
// that keep them apart from small integers and from INVALID_HANDLE_VALUE.
class OpenSets {
public:
    static OpenSets& instance() {
        static auto* sets = new OpenSets;
        return *sets;
    }
    HDEVINFO add(std::shared_ptr<DeviceSet> set) {
        std::lock_guard<std::mutex> guard(mutex_);
        next_ += 16;
        sets_.emplace(next_, std::move(set));
        return reinterpret_cast<HDEVINFO>(next_);
    }
    std::shared_ptr<DeviceSet> find(HDEVINFO handle) {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto it = sets_.find(reinterpret_cast<uintptr_t>(handle));
        return it == sets_.end() ? nullptr : it->second;
    }
    bool remove(HDEVINFO handle) {
        std::lock_guard<std::mutex> guard(mutex_);
        return sets_.erase(reinterpret_cast<uintptr_t>(handle)) == 1;
    }

private:
    std::mutex mutex_;
    uintptr_t next_ = 0x5E70000;
    std::map<uintptr_t, std::shared_ptr<DeviceSet>> sets_;
};

std::optional<GUID> setupClassOf(const sim::DevNode& node) {
    if (!node.service) {
        return std::nullopt;
    }
    const std::u16string service = plat::detail::utf8ToUtf16(*node.service);
    if (plat::detail::equalsIgnoringCase(service, u"disk")) {
        return GUID_DEVCLASS_DISKDRIVE;
    }
    if (plat::detail::equalsIgnoringCase(service, u"ATAPI") || plat::detail::equalsIgnoringCase(service, u"pciide")) {
        return GUID_DEVCLASS_HDC;
    }
    return GUID_DEVCLASS_SCSIADAPTER;
}

bool hasDriver(const sim::DevNode& node) { return node.service && node.driverVersion; }

BOOL fail(DWORD error) {
    plat::detail::setLastErrorInternal(error);
    return FALSE;
}

// Copies a text into a fixed field, cut to fit with its NUL.
template <size_t N>
void copyField(WCHAR (&field)[N], const std::string& utf8) {
    const std::u16string text = plat::detail::utf8ToUtf16(utf8);
    const size_t length = text.size() < N ? text.size() : N - 1;
    std::memcpy(field, text.data(), length * sizeof(WCHAR));
    field[length] = 0;
}

// "a.b.c.d" as four 16-bit parts, most significant first; missing or
// unreadable parts count 0.
DWORDLONG packedVersion(const std::string& text) {
    DWORDLONG packed = 0;
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        DWORDLONG value = 0;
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

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The node's hardware ids as NUL-terminated texts and one more NUL.
std::u16string multiText(const std::vector<std::string>& texts) {
    std::u16string list;
    for (const std::string& text : texts) {
        list += plat::detail::utf8ToUtf16(text);
        list += u'\0';
    }
    list += u'\0';
    return list;
}

// A device call after the checks Windows makes: the thread may do I/O, the
// set is open, the device record is good and names a device of the set.
struct DeviceCall {
    std::shared_ptr<DeviceSet> set;
    Device* device = nullptr;
    const sim::DevNode* node = nullptr;
};

bool deviceCall(HDEVINFO handle, const SP_DEVINFO_DATA* data, DeviceCall* call) {
    if (!plat::mayPerformIo()) {
        return fail(ERROR_GEN_FAILURE);
    }
    call->set = OpenSets::instance().find(handle);
    if (!call->set) {
        return fail(ERROR_INVALID_HANDLE);
    }
    if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        return fail(ERROR_INVALID_USER_BUFFER);
    }
    const size_t index = data->Reserved - 1;
    if (data->Reserved == 0 || index >= call->set->devices.size() ||
        data->DevInst != call->set->devices[index].node + 1) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    call->device = &call->set->devices[index];
    call->node = &call->set->tree->node(call->device->node);
    return true;
}

// A device call that fills or reads a record of the caller, checked by its size.
template <class Record>
bool deviceCallWith(HDEVINFO handle, const SP_DEVINFO_DATA* data, const Record* record, DeviceCall* call) {
    if (!deviceCall(handle, data, call)) {
        return false;
    }
    if (record == nullptr || record->cbSize != sizeof(Record)) {
        return fail(ERROR_INVALID_USER_BUFFER);
    }
    return true;
}

// Zeroes a record of the caller but for its size field.
template <class Record>
void clearRecord(Record* record) {
    std::memset(reinterpret_cast<BYTE*>(record) + sizeof(DWORD), 0, sizeof *record - sizeof(DWORD));
}

// The device's one driver, when its list was built and the record names it.
bool driverCall(HDEVINFO handle, const SP_DEVINFO_DATA* data, const SP_DRVINFO_DATA_W* driver, DeviceCall* call) {
    if (!deviceCallWith(handle, data, driver, call)) {
        return false;
    }
    if (!call->device->driverListBuilt || !hasDriver(*call->node) || driver->Reserved != 1) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    return true;
}

} // namespace

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND, DWORD flags) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        plat::detail::setLastErrorInternal(ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
    const bool allClasses = (flags & DIGCF_ALLCLASSES) != 0;
    if ((flags & DIGCF_PRESENT) == 0 || (flags & ~(DIGCF_PRESENT | DIGCF_ALLCLASSES)) != 0 ||
        (enumerator != nullptr && enumerator[0] != 0) || (!allClasses && classGuid == nullptr)) {
        plat::detail::setLastErrorInternal(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_shared<DeviceSet>();
    set->tree = sim::storage()->devNodes();
    const sim::DevNodeTree& tree = *set->tree;
    // Tree order: a node, its children, then its next sibling.
    size_t at = sim::DevNodeTree::kRoot;
    while (at != sim::DevNodeTree::kNone) {
        Device device;
        device.node = at;
        device.setupClass = setupClassOf(tree.node(at));
        if (allClasses || (device.setupClass && *device.setupClass == *classGuid)) {
            set->devices.push_back(device);
        }
        if (tree.firstChild(at) != sim::DevNodeTree::kNone) {
            at = tree.firstChild(at);
            continue;
        }
        while (at != sim::DevNodeTree::kNone && tree.nextSibling(at) == sim::DevNodeTree::kNone) {
            at = tree.parent(at);
        }
        if (at != sim::DevNodeTree::kNone) {
            at = tree.nextSibling(at);
        }
    }
    return OpenSets::instance().add(std::move(set));
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    noteCall(__func__);
    return OpenSets::instance().remove(set) ? TRUE : fail(ERROR_INVALID_HANDLE);
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD index, PSP_DEVINFO_DATA device) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return fail(ERROR_GEN_FAILURE);
    }
    const auto set = OpenSets::instance().find(handle);
    if (!set) {
        return fail(ERROR_INVALID_HANDLE);
    }
    if (device == nullptr || device->cbSize != sizeof(SP_DEVINFO_DATA)) {
        return fail(ERROR_INVALID_USER_BUFFER);
    }
    if (index >= set->devices.size()) {
        return fail(ERROR_NO_MORE_ITEMS);
    }
    const Device& entry = set->devices[index];
    device->ClassGuid = entry.setupClass ? *entry.setupClass : GUID{};
    device->DevInst = static_cast<DWORD>(entry.node + 1);
    device->Reserved = index + 1;
    return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO handle, PSP_DEVINFO_DATA device, DWORD property, PDWORD dataType,
                                       BYTE* buffer, DWORD bufferSize, PDWORD requiredSize) {
    noteCall(__func__);
    DeviceCall call;
    if (!deviceCall(handle, device, &call)) {
        return FALSE;
    }
    std::u16string value;
    DWORD type = REG_SZ;
    if (property == SPDRP_HARDWAREID && !call.node->hardwareIds.empty()) {
        value = multiText(call.node->hardwareIds);
        type = REG_MULTI_SZ;
    } else if (property == SPDRP_DEVICEDESC && call.node->description) {
        value = plat::detail::utf8ToUtf16(*call.node->description) + u'\0';
    } else if (property == SPDRP_SERVICE && call.node->service) {
        value = plat::detail::utf8ToUtf16(*call.node->service) + u'\0';
    } else {
        return fail(ERROR_INVALID_DATA);
    }
    const DWORD needed = static_cast<DWORD>(value.size() * sizeof(char16_t));
    if (requiredSize != nullptr) {
        *requiredSize = needed;
    }
    if (dataType != nullptr) {
        *dataType = type;
    }
    if (buffer == nullptr || bufferSize < needed) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, value.data(), needed);
    return TRUE;
}

BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO handle, PSP_DEVINFO_DATA device, PSP_DEVINSTALL_PARAMS_W params) {
    noteCall(__func__);
    DeviceCall call;
    if (!deviceCallWith(handle, device, params, &call)) {
        return FALSE;
    }
    clearRecord(params);
    params->Flags = call.device->flags;
    params->FlagsEx = call.device->flagsEx;
    return TRUE;
}

BOOL SetupDiSetDeviceInstallParamsW(HDEVINFO handle, PSP_DEVINFO_DATA device, PSP_DEVINSTALL_PARAMS_W params) {
    noteCall(__func__);
    DeviceCall call;
    if (!deviceCallWith(handle, device, params, &call)) {
        return FALSE;
    }
    call.device->flags = params->Flags;
    call.device->flagsEx = params->FlagsEx;
    return TRUE;
}

BOOL SetupDiBuildDriverInfoList(HDEVINFO handle, PSP_DEVINFO_DATA device, DWORD driverType) {
    noteCall(__func__);
    DeviceCall call;
    if (!deviceCall(handle, device, &call)) {
        return FALSE;
    }
    if (driverType != SPDIT_COMPATDRIVER) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    call.device->driverListBuilt = true;
    return TRUE;
}

BOOL SetupDiDestroyDriverInfoList(HDEVINFO handle, PSP_DEVINFO_DATA device, DWORD driverType) {
    noteCall(__func__);
    DeviceCall call;
    if (!deviceCall(handle, device, &call)) {
        return FALSE;
    }
    if (driverType != SPDIT_COMPATDRIVER && driverType != SPDIT_CLASSDRIVER) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (driverType == SPDIT_COMPATDRIVER) {
        call.device->driverListBuilt = false;
    }
    return TRUE;
}

BOOL SetupDiEnumDriverInfoW(HDEVINFO handle, PSP_DEVINFO_DATA device, DWORD driverType, DWORD index,
                            PSP_DRVINFO_DATA_W driver) {
    noteCall(__func__);
    DeviceCall call;
    if (!deviceCallWith(handle, device, driver, &call)) {
        return FALSE;
    }
    if (driverType != SPDIT_COMPATDRIVER || !call.device->driverListBuilt || !hasDriver(*call.node) || index != 0) {
        return fail(ERROR_NO_MORE_ITEMS);
    }
    clearRecord(driver);
    driver->DriverType = SPDIT_COMPATDRIVER;
    driver->Reserved = 1;
    copyField(driver->Description, call.node->description.value_or(""));
    driver->DriverVersion = packedVersion(*call.node->driverVersion);
    return TRUE;
}

BOOL SetupDiGetDriverInstallParamsW(HDEVINFO handle, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver,
                                    PSP_DRVINSTALL_PARAMS params) {
    noteCall(__func__);
    DeviceCall call;
    if (!driverCall(handle, device, driver, &call)) {
        return FALSE;
    }
    if (params == nullptr || params->cbSize != sizeof(SP_DRVINSTALL_PARAMS)) {
        return fail(ERROR_INVALID_USER_BUFFER);
    }
    params->Rank = 0;
    params->Flags = DNF_INSTALLEDDRIVER;
    params->PrivateData = 0;
    params->Reserved = 0;
    return TRUE;
}

BOOL SetupDiGetDriverInfoDetailW(HDEVINFO handle, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver,
                                 PSP_DRVINFO_DETAIL_DATA_W detail, DWORD detailSize, PDWORD requiredSize) {
    noteCall(__func__);
    DeviceCall call;
    if (!driverCall(handle, device, driver, &call)) {
        return FALSE;
    }
    const std::u16string ids = multiText(call.node->hardwareIds);
    const size_t fixed = offsetof(SP_DRVINFO_DETAIL_DATA_W, HardwareID);
    const DWORD needed = static_cast<DWORD>(fixed + ids.size() * sizeof(char16_t));
    if (requiredSize != nullptr) {
        *requiredSize = needed;
    }
    if (detail == nullptr) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if (detail->cbSize != sizeof(SP_DRVINFO_DETAIL_DATA_W) || detailSize < sizeof(SP_DRVINFO_DETAIL_DATA_W)) {
        return fail(ERROR_INVALID_USER_BUFFER);
    }
    std::memset(reinterpret_cast<BYTE*>(detail) + sizeof(DWORD), 0, fixed - sizeof(DWORD));
    const std::string service = *call.node->service;
    copyField(detail->SectionName, service + "_Inst");
    copyField(detail->InfFileName, "C:\\Windows\\INF\\" + lowerAscii(service) + ".inf");
    copyField(detail->DrvDescription, call.node->description.value_or(""));
    detail->CompatIDsOffset = 0;
    detail->CompatIDsLength = 0;
    // As much of the id list as the buffer holds.
    const size_t room = (detailSize - fixed) / sizeof(char16_t);
    const size_t copied = ids.size() < room ? ids.size() : room;
    std::memcpy(detail->HardwareID, ids.data(), copied * sizeof(char16_t));
    if (copied < ids.size()) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    return TRUE;
}
