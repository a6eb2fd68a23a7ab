/*
 * Serves enumeration-style setup calls over device sets: SetupDiGetClassDevsW snapshots the stored
 * node tree into a new set, and the other calls read or change one element through deviceCall.
 * Each element has at most one compatible driver, derived from its node's service and driver
 * version; building that list only sets a flag, and the driver record carries Reserved 1 so
 * driverCall can tell it came from enumeration. Class-driver requests go to buildClassDrivers and
 * enumClassDriver. Calls that return buffers report the required size before checking the buffer,
 * so a call with no buffer works as a size query.
 */
#include "platform/setup_devices.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_sets.h"
#include "platform/thread.h"
#include "scheduler.h"
#include "sim/topology.h"
#include "text.h"

using plat::detail::noteCall;

namespace {

using plat::detail::DeviceCall;
using plat::detail::DeviceSet;
using plat::detail::OpenSets;
using plat::detail::SetDevice;
using plat::detail::clearRecord;
using plat::detail::copyField;
using plat::detail::deviceCall;
using plat::detail::packedVersion;

// An element has its one compatible driver only when its node has both a service and a driver
// version.
bool hasDriver(const sim::DevNode& node) { return node.service && node.driverVersion; }

BOOL fail(DWORD error) { return plat::detail::failSetupCall(error); }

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
    // Example: {"A","B"} gives "A\0B\0\0", and an empty list gives just "\0".
    list += u'\0';
    return list;
}

// A device call that fills or reads a record of the caller, checked by its size.
template <class Record>
bool deviceCallWith(HDEVINFO handle, const SP_DEVINFO_DATA* data, const Record* record, DeviceCall* call) {
    if (!deviceCall(handle, data, call)) {
        return false;
    }
    // The size must equal that of the record type passed in exactly.
    if (record == nullptr || record->cbSize != sizeof(Record)) {
        return fail(ERROR_INVALID_USER_BUFFER);
    }
    return true;
}


// The device's one driver, when its list was built and the record names it.
bool driverCall(HDEVINFO handle, const SP_DEVINFO_DATA* data, const SP_DRVINFO_DATA_W* driver, DeviceCall* call) {
    if (!deviceCallWith(handle, data, driver, call)) {
        return false;
    }
    // Reserved 1 is what SetupDiEnumDriverInfoW writes for the one compatible driver, so any other
    // value does not name it.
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
    // Only DIGCF_PRESENT, which must be present, and DIGCF_ALLCLASSES are accepted; an enumerator
    // must be null or empty; without DIGCF_ALLCLASSES a class GUID is required.
    if ((flags & DIGCF_PRESENT) == 0 || (flags & ~(DIGCF_PRESENT | DIGCF_ALLCLASSES)) != 0 ||
        (enumerator != nullptr && enumerator[0] != 0) || (!allClasses && classGuid == nullptr)) {
        plat::detail::setLastErrorInternal(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_shared<DeviceSet>();
    set->tree = sim::storage()->devNodes();
    const sim::DevNodeTree& tree = *set->tree;
    // The walk starts at the root itself, so the root is listed as well when its class matches or
    // all classes are asked for.
    for (size_t at = sim::DevNodeTree::kRoot; at != sim::DevNodeTree::kNone;
         at = plat::detail::nextInTreeOrder(tree, at)) {
        SetDevice device;
        device.node = at;
        device.setupClass = plat::detail::setupClassOf(tree.node(at));
        // Nodes of unknown class are included only when all classes are requested.
        if (allClasses || (device.setupClass && *device.setupClass == *classGuid)) {
            set->devices.push_back(device);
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
    const auto set = plat::detail::setCall(handle);
    if (!set) {
        return FALSE;
    }
    if (device == nullptr || device->cbSize != sizeof(SP_DEVINFO_DATA)) {
        return fail(ERROR_INVALID_USER_BUFFER);
    }
    // Past the last element the answer is ERROR_NO_MORE_ITEMS, which ends the usual enumeration
    // loop.
    if (index >= set->devices.size()) {
        return fail(ERROR_NO_MORE_ITEMS);
    }
    plat::detail::describeDevice(*set, index, device);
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
    // Only hardware ids, description and service are served; a property the node lacks, or any
    // other property, fails with ERROR_INVALID_DATA.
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
    // Counted in bytes with the terminators: a description "Disk" becomes "Disk\0", 5 characters
    // or 10 bytes.
    const DWORD needed = static_cast<DWORD>(value.size() * sizeof(char16_t));
    if (requiredSize != nullptr) {
        *requiredSize = needed;
    }
    if (dataType != nullptr) {
        *dataType = type;
    }
    // Size and type are already written at this point, so a null or short buffer still tells the
    // caller what to pass next.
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
    copyField(params->DriverPath, std::u16string_view(call.device->driverPath));
    return TRUE;
}

BOOL SetupDiSetDeviceInstallParamsW(HDEVINFO handle, PSP_DEVINFO_DATA device, PSP_DEVINSTALL_PARAMS_W params) {
    noteCall(__func__);
    DeviceCall call;
    if (!deviceCallWith(handle, device, params, &call)) {
        return FALSE;
    }
    // Both flag words and the path are replaced as a whole, so DI_ENUMSINGLEINF and the INF path
    // must arrive in the same record for buildClassDrivers to accept them.
    call.device->flags = params->Flags;
    call.device->flagsEx = params->FlagsEx;
    // At most MAX_PATH characters are read, cut at the first NUL if there is one.
    const std::u16string_view path(params->DriverPath, MAX_PATH);
    call.device->driverPath = path.substr(0, path.find(u'\0'));
    return TRUE;
}

BOOL SetupDiBuildDriverInfoList(HDEVINFO handle, PSP_DEVINFO_DATA device, DWORD driverType) {
    noteCall(__func__);
    DeviceCall call;
    if (!deviceCall(handle, device, &call)) {
        return FALSE;
    }
    if (driverType == SPDIT_CLASSDRIVER) {
        return plat::detail::buildClassDrivers(call);
    }
    if (driverType != SPDIT_COMPATDRIVER) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // The compatible list has no content of its own; enumeration derives the driver from the node
    // when it is asked for.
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
    // Destroying the class list also drops the selection, which indexes into it.
    if (driverType == SPDIT_COMPATDRIVER) {
        call.device->driverListBuilt = false;
    } else {
        call.device->classListBuilt = false;
        call.device->classDrivers.clear();
        call.device->selectedDriver.reset();
    }
    return TRUE;
}

BOOL SetupDiEnumDriverInfoW(HDEVINFO handle, PSP_DEVINFO_DATA device, DWORD driverType, DWORD index,
                            PSP_DRVINFO_DATA_W driver) {
    noteCall(__func__);
    // Class drivers are handed over before the size check here, since enumClassDriver accepts both
    // V1 and V2 records.
    if (driverType == SPDIT_CLASSDRIVER) {
        return plat::detail::enumClassDriver(handle, device, index, driver);
    }
    DeviceCall call;
    if (!deviceCallWith(handle, device, driver, &call)) {
        return FALSE;
    }
    // Any other driver type, an unbuilt list, a node without a driver, or an index other than 0
    // all end enumeration with ERROR_NO_MORE_ITEMS.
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
    // Fixed answers: rank 0 and flagged as the installed driver.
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
    // The fixed part ends where HardwareID starts; the id list follows in bytes.
    const DWORD needed = static_cast<DWORD>(fixed + ids.size() * sizeof(char16_t));
    if (requiredSize != nullptr) {
        *requiredSize = needed;
    }
    // A null record is a size query: requiredSize is already set and the call fails with
    // ERROR_INSUFFICIENT_BUFFER.
    if (detail == nullptr) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // Requiring at least the full structure also keeps detailSize minus the fixed part from going
    // negative.
    if (detail->cbSize != sizeof(SP_DRVINFO_DETAIL_DATA_W) || detailSize < sizeof(SP_DRVINFO_DETAIL_DATA_W)) {
        return fail(ERROR_INVALID_USER_BUFFER);
    }
    // Everything up to HardwareID is zeroed except the leading cbSize.
    std::memset(reinterpret_cast<BYTE*>(detail) + sizeof(DWORD), 0, fixed - sizeof(DWORD));
    const std::string service = *call.node->service;
    // Section and INF names come from the service: service "Disk" gives "Disk_Inst" and an INF
    // named "disk.inf" in the INF folder.
    copyField(detail->SectionName, service + "_Inst");
    copyField(detail->InfFileName, "C:\\Windows\\INF\\" + lowerAscii(service) + ".inf");
    copyField(detail->DrvDescription, call.node->description.value_or(""));
    detail->CompatIDsOffset = 0;
    detail->CompatIDsLength = 0;
    // As much of the id list as the buffer holds.
    const size_t room = (detailSize - fixed) / sizeof(char16_t);
    // Example: ids "AB\0CD\0\0" are 7 characters; if 10 bytes remain after the fixed part, there
    // is room for 5 characters, so 5 are copied and the call fails with ERROR_INSUFFICIENT_BUFFER.
    const size_t copied = ids.size() < room ? ids.size() : room;
    std::memcpy(detail->HardwareID, ids.data(), copied * sizeof(char16_t));
    if (copied < ids.size()) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    return TRUE;
}
