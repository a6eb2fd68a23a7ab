/*
 * Turns a set element into an installed device. SetupDiCreateDeviceInfoW adds a root-level node to
 * the stored node tree and a created element to the set. SetupDiRegisterDeviceInfo writes that
 * element's ClassGUID under its Enum key, and SetupDiSetSelectedDriverW picks an entry of the
 * class-driver list. SetupDiCallClassInstaller needs a selected driver and, for created elements,
 * prior registration; it installs the driver's services, copies driver details onto the node and
 * into the Enum key, and asks for a restart when the service was already running. Each tree change
 * copies the stored tree, edits the copy and stores it back, then adoptTree re-points the calling
 * set's elements, because they hold node indexes into one particular tree.
 */
#include "platform/setup_device_creation.h"

#include <cstdio>
#include <memory>
#include <string>

#include "device_sets.h"
#include "inf_registry.h"
#include "platform/registry_value_types.h"
#include "platform/registry_values.h"
#include "platform/services.h"
#include "platform/setup_device_removal.h"
#include "platform/setup_install.h"
#include "platform/thread.h"
#include "scheduler.h"
#include "sim/topology.h"
#include "text.h"

using plat::detail::ClassDriver;
using plat::detail::DeviceCall;
using plat::detail::DeviceSet;
using plat::detail::failSetupCall;
using plat::detail::noteCall;
using plat::detail::OpenSets;
using plat::detail::SetDevice;

namespace {

// Every device key lives under this path in HKEY_LOCAL_MACHINE, with the instance id appended.
const std::u16string kEnumKey = u"SYSTEM\\CurrentControlSet\\Enum\\";

std::u16string instanceIdOf(const sim::DevNode& node) { return plat::detail::utf8ToUtf16(node.instanceId); }

// The set now shows `tree`; its devices keep their nodes by instance id and
// a device whose node has gone counts as removed.
void adoptTree(DeviceSet& set, std::shared_ptr<const sim::DevNodeTree> tree) {
    for (SetDevice& device : set.devices) {
        // The lookup goes through the set's current tree, so set.tree must still be the old tree
        // here; it is replaced only after the loop.
        const auto moved = tree->locate(set.tree->node(device.node).instanceId);
        if (moved) {
            device.node = *moved;
        } else {
            device.removed = true;
        }
    }
    set.tree = std::move(tree);
}

bool keyExists(const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// "ROOT\<NAME>\<nnnn>" with the first number neither a node nor a device
// key has.
std::u16string generatedId(const sim::DevNodeTree& tree, const std::u16string& name) {
    // Tries 0000, 0001 and so on. With name "demo", if ROOT\DEMO\0000 exists in the tree or as an
    // Enum registry key, the result is ROOT\DEMO\0001.
    for (unsigned number = 0;; ++number) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04u", number);
        const std::u16string id = u"ROOT\\" + plat::detail::upper(name) + u"\\" + plat::detail::utf8ToUtf16(digits);
        if (!tree.locate(plat::detail::utf16ToUtf8(id)) && !keyExists(kEnumKey + id)) {
            return id;
        }
    }
}

std::u16string guidText(const GUID& guid) {
    char text[40];
    // Uppercase braced form: 36 hex and dash characters plus two braces and the terminator, 39 of
    // the 40 bytes.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return plat::detail::utf8ToUtf16(text);
}

// Writes texts into the device's key; a value with several texts is a list.
DWORD writeDeviceKey(const std::u16string& instanceId,
                     const std::vector<std::pair<const char16_t*, std::vector<std::u16string>>>& values) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kEnumKey + instanceId).c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    // The loop stops at the first failing write, and that status, or a failed create, is returned;
    // the key is closed whenever it was opened.
    for (size_t i = 0; status == ERROR_SUCCESS && i < values.size(); ++i) {
        const auto& [name, texts] = values[i];
        std::u16string data;
        for (const std::u16string& text : texts) {
            data += text;
            data += u'\0';
        }
        // One text gives REG_SZ "a\0"; two give REG_MULTI_SZ "a\0b\0\0", 6 characters or 12 bytes;
        // an empty vector gives REG_MULTI_SZ holding only "\0".
        const bool list = texts.size() != 1;
        if (list) {
            data += u'\0';
        }
        status = RegSetValueExW(key, name, 0, list ? REG_MULTI_SZ : REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<DWORD>(data.size() * sizeof(char16_t)));
    }
    if (key != nullptr) {
        RegCloseKey(key);
    }
    return static_cast<DWORD>(status);
}

bool serviceRunning(const std::u16string& name) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager != nullptr ? OpenServiceW(manager, name.c_str(), SERVICE_ALL_ACCESS) : nullptr;
    SERVICE_STATUS status{};
    // Any state other than stopped, pending states included, counts as running; a failed open or
    // query counts as not running.
    const bool running = service != nullptr && QueryServiceStatus(service, &status) &&
                         status.dwCurrentState != SERVICE_STOPPED;
    if (service != nullptr) {
        CloseServiceHandle(service);
    }
    if (manager != nullptr) {
        CloseServiceHandle(manager);
    }
    return running;
}

// Installs the services of the driver's install section; the first
// service's name, or empty text when it has none. An existing service
// stays as it is.
bool installServices(const ClassDriver& driver, std::u16string* service) {
    HINF inf = SetupOpenInfFileW(driver.infPath.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
    if (inf == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Services are read from "<install section>.Services"; field 1 of its AddService line is the
    // service name.
    const std::u16string section = driver.installSection + u".Services";
    INFCONTEXT line{};
    bool installed = true;
    if (SetupFindFirstLineW(inf, section.c_str(), u"AddService", &line)) {
        *service = plat::detail::infField(line, 1);
    }
    // The install runs only when the section has at least one line. ERROR_SERVICE_EXISTS counts as
    // success, which leaves an existing service as it was.
    if (SetupFindFirstLineW(inf, section.c_str(), nullptr, &line)) {
        installed = SetupInstallServicesFromInfSectionW(inf, section.c_str(), 0) ||
                    GetLastError() == ERROR_SERVICE_EXISTS;
    }
    // The last error is saved across closing the INF, so a caller that gets false sees the error
    // from the service install.
    const DWORD error = GetLastError();
    SetupCloseInfFile(inf);
    SetLastError(error);
    return installed;
}

} // namespace

BOOL SetupDiCreateDeviceInfoW(HDEVINFO handle, PCWSTR deviceName, const GUID* classGuid, PCWSTR description, HWND,
                              DWORD flags, PSP_DEVINFO_DATA data) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return failSetupCall(ERROR_GEN_FAILURE);
    }
    const auto set = OpenSets::instance().find(handle);
    if (!set) {
        return failSetupCall(ERROR_INVALID_HANDLE);
    }
    // Only DICD_GENERATE_ID and DICD_INHERIT_CLASSDRVS are accepted.
    if ((flags & ~(DICD_GENERATE_ID | DICD_INHERIT_CLASSDRVS)) != 0) {
        return failSetupCall(ERROR_INVALID_FLAGS);
    }
    if (deviceName == nullptr || deviceName[0] == 0 || classGuid == nullptr ||
        (data != nullptr && data->cbSize != sizeof(SP_DEVINFO_DATA))) {
        return failSetupCall(ERROR_INVALID_PARAMETER);
    }
    // A set made for one class takes only elements of that class; a set without a class takes any.
    if (set->setupClass && !(*set->setupClass == *classGuid)) {
        return failSetupCall(ERROR_CLASS_MISMATCH);
    }
    const std::shared_ptr<sim::Storage> storage = sim::storage();
    // The stored tree is copied, changed and stored back; sets still holding the previous tree see
    // no change until they adopt the new one.
    auto tree = std::make_shared<sim::DevNodeTree>(*storage->devNodes());
    sim::DevNode node;
    // Without DICD_GENERATE_ID the upper-cased name is itself the instance id, e.g. "root\demo"
    // becomes "ROOT\DEMO"; with it, the name is only the middle part of a generated id.
    node.instanceId = plat::detail::utf16ToUtf8((flags & DICD_GENERATE_ID) != 0
                                                    ? generatedId(*tree, deviceName)
                                                    : plat::detail::upper(deviceName));
    if (description != nullptr) {
        node.description = plat::detail::utf16ToUtf8(description);
    }
    size_t index = 0;
    // The node goes under the root, and an id already present makes add fail.
    if (!tree->add(sim::DevNodeTree::kRoot, node, &index)) {
        return failSetupCall(ERROR_DEVINST_ALREADY_EXISTS);
    }
    storage->setDevNodes(tree);
    // The set is re-pointed before the new element is added, because the new index already refers
    // to the new tree and adoptTree would look it up in the old one.
    adoptTree(*set, tree);
    SetDevice element;
    element.node = index;
    element.setupClass = *classGuid;
    element.created = true;
    set->devices.push_back(element);
    if (data != nullptr) {
        plat::detail::describeDevice(*set, set->devices.size() - 1, data);
    }
    return TRUE;
}

BOOL SetupDiRegisterDeviceInfo(HDEVINFO handle, PSP_DEVINFO_DATA data, DWORD flags, PVOID, PVOID, PSP_DEVINFO_DATA) {
    noteCall(__func__);
    DeviceCall call;
    if (!plat::detail::deviceCall(handle, data, &call)) {
        return FALSE;
    }
    if ((flags & ~SPRDI_FIND_DUPS) != 0) {
        return failSetupCall(ERROR_INVALID_FLAGS);
    }
    // Only elements made by SetupDiCreateDeviceInfoW can be registered, and only once. Their
    // setupClass is always set at creation, which the ClassGUID write relies on.
    if (!call.device->created || call.device->registered) {
        return failSetupCall(ERROR_INVALID_PARAMETER);
    }
    const DWORD error = writeDeviceKey(instanceIdOf(*call.node), {{u"ClassGUID", {guidText(*call.device->setupClass)}}});
    if (error != ERROR_SUCCESS) {
        return failSetupCall(error);
    }
    call.device->registered = true;
    return TRUE;
}

BOOL SetupDiSetSelectedDriverW(HDEVINFO handle, PSP_DEVINFO_DATA data, PSP_DRVINFO_DATA_W driver) {
    noteCall(__func__);
    DeviceCall call;
    if (!plat::detail::deviceCall(handle, data, &call)) {
        return FALSE;
    }
    // A null record clears the selection.
    if (driver == nullptr) {
        call.device->selectedDriver.reset();
        return TRUE;
    }
    if (driver->cbSize != sizeof(SP_DRVINFO_DATA_V1_W) && driver->cbSize != sizeof(SP_DRVINFO_DATA_V2_W)) {
        return failSetupCall(ERROR_INVALID_USER_BUFFER);
    }
    // Reserved is the list position plus one, as enumClassDriver writes it. Example: Reserved 2
    // with two built drivers selects index 1; Reserved 0 or 3 is rejected.
    if (!call.device->classListBuilt || driver->DriverType != SPDIT_CLASSDRIVER || driver->Reserved == 0 ||
        driver->Reserved > call.device->classDrivers.size()) {
        return failSetupCall(ERROR_INVALID_PARAMETER);
    }
    call.device->selectedDriver = driver->Reserved - 1;
    return TRUE;
}

BOOL SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO handle, PSP_DEVINFO_DATA data) {
    noteCall(__func__);
    // DIF_INSTALLDEVICE is the only function handled.
    if (function != DIF_INSTALLDEVICE) {
        return failSetupCall(ERROR_INVALID_PARAMETER);
    }
    DeviceCall call;
    if (!plat::detail::deviceCall(handle, data, &call)) {
        return FALSE;
    }
    SetDevice& device = *call.device;
    // Elements opened from existing nodes need no registration; created ones must be registered
    // first.
    if (device.created && !device.registered) {
        return failSetupCall(ERROR_DEVINFO_NOT_REGISTERED);
    }
    if (!device.selectedDriver) {
        return failSetupCall(ERROR_NO_DRIVER_SELECTED);
    }
    const ClassDriver driver = device.classDrivers[*device.selectedDriver];
    std::u16string service;
    if (!installServices(driver, &service)) {
        return FALSE;
    }
    // Checked after the service install: a service that is already running leads to
    // DI_NEEDRESTART, and only once every later step has succeeded.
    const bool restart = !service.empty() && serviceRunning(service);
    const std::string instanceId = call.node->instanceId;
    sim::DevNode node;
    if (!driver.hardwareIds.empty()) {
        node.hardwareIds.push_back(plat::detail::utf16ToUtf8(driver.hardwareIds.front()));
    }
    node.description = plat::detail::utf16ToUtf8(driver.description);
    if (!service.empty()) {
        node.service = plat::detail::utf16ToUtf8(service);
    }
    node.driverVersion = driver.version.empty() ? "0.0.0.0" : driver.version;
    const std::shared_ptr<sim::Storage> storage = sim::storage();
    auto tree = std::make_shared<sim::DevNodeTree>(*storage->devNodes());
    // The node is found again by instance id in a fresh copy, since the set's node index may point
    // into an older tree.
    const auto index = tree->locate(instanceId);
    if (!index) {
        return failSetupCall(ERROR_NO_SUCH_DEVINST);
    }
    tree->setProperties(*index, node);
    storage->setDevNodes(tree);
    adoptTree(*call.set, tree);
    // HardwareID gets the first id or, when there is none, an empty list stored as REG_MULTI_SZ
    // with only its terminator; Service is written even when empty, as a REG_SZ. The node
    // properties are stored before this write, so a failed write returns an error after they have
    // been applied.
    const DWORD error = writeDeviceKey(plat::detail::utf8ToUtf16(instanceId),
                                       {{u"HardwareID", driver.hardwareIds.empty()
                                                            ? std::vector<std::u16string>{}
                                                            : std::vector<std::u16string>{driver.hardwareIds.front()}},
                                        {u"DeviceDesc", {driver.description}},
                                        {u"Mfg", {driver.manufacturer}},
                                        {u"Service", {service}}});
    if (error != ERROR_SUCCESS) {
        return failSetupCall(error);
    }
    if (restart) {
        device.flags |= DI_NEEDRESTART;
    }
    return TRUE;
}
