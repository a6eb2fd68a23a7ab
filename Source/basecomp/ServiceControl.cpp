/*
 * Drives one service through a CServiceManager and inspects the registry keys around it. Most
 * operations call Open, which opens the manager and then the service by name, make one service
 * call, and then Close, which releases the service handle and the manager. Start and Delete first
 * ask IsRunning, which opens and closes on its own. Registry tests build paths from the service
 * name, upper-cased for most Enum keys, and read them through short-lived CRegistryKey objects.
 * managerHandle_ follows the manager's handle after each open or close.
 */
#include "Source/basecomp/ServiceControl.h"

#include "Source/basecomp/RegistryKey.h"
#include "platform/clock.h"
#include "platform/setup_device_removal.h"

namespace {

// Together these bound each wait to roughly 60 seconds.
constexpr int kStatePolls = 600;
constexpr DWORD kStatePollMilliseconds = 100;
// The Start value that Disable writes and IsDisabled looks for.
constexpr DWORD kDisabledStart = 4;
constexpr DWORD kMarkedLegacyStatus = 0x40008;
// At most this many class GUIDs are taken from the setup class name, and only the first is used.
constexpr DWORD kClassGuidRoom = 5;

const WCHAR* const kServicesKey = u"System\\CurrentControlSet\\Services\\";
const WCHAR* const kLegacyRootKey = u"System\\CurrentControlSet\\Enum\\Root\\LEGACY_";

CStr upperCased(const CStr& text) {
    CStr folded(text);
    folded.ToUpper();
    return folded;
}

} // namespace

CServiceControl::CServiceControl() = default;

CServiceControl::CServiceControl(const WCHAR* service) : name_(service) {
    // The manager stays open after construction until the first Close.
    manager_.Open();
    managerHandle_ = manager_.Handle();
}

CServiceControl::CServiceControl(const WCHAR* machine, const WCHAR* service) : machine_(machine) {
    // The machine is set before the open so that the manager connects to it. When the open fails,
    // name_ stays empty and every later Open answers 0.
    manager_.SetMachine(machine);
    if (manager_.Open() != 0) {
        name_ = service;
    }
    managerHandle_ = manager_.Handle();
}

CServiceControl::~CServiceControl() {
    Close();
}

int CServiceControl::Open() {
    // A held service handle answers 1 at once, without touching the manager.
    if (service_ != nullptr) {
        return 1;
    }
    if (manager_.Open() == 0 || name_.Length() == 0) {
        return 0;
    }
    managerHandle_ = manager_.Handle();
    service_ = OpenServiceW(managerHandle_, name_.Text(), SERVICE_ALL_ACCESS);
    return service_ != nullptr ? 1 : 0;
}

int CServiceControl::Close() {
    // service_ is cleared only when its handle closes, so after a failed close Open keeps
    // answering 1.
    if (service_ != nullptr && CloseServiceHandle(service_)) {
        service_ = nullptr;
    }
    manager_.Close();
    // Refreshed because the manager clears its handle on a successful close.
    managerHandle_ = manager_.Handle();
    return 1;
}

int CServiceControl::IsRunning() {
    if (Open() == 0) {
        return 0;
    }
    SERVICE_STATUS status = {};
    // Every state but stopped counts as running, pending states included. A failed query answers
    // 0.
    const bool running = QueryServiceStatus(service_, &status) && status.dwCurrentState != SERVICE_STOPPED;
    Close();
    return running ? 1 : 0;
}

void CServiceControl::waitForState(DWORD state) {
    SERVICE_STATUS status = {};
    // When the first status does not read, there is no wait at all.
    if (!QueryServiceStatus(service_, &status)) {
        return;
    }
    // The loop ends on the state or after the last sleep, and the caller is not told which of the
    // two happened.
    for (int poll = 0; status.dwCurrentState != state && poll < kStatePolls; ++poll) {
        Sleep(kStatePollMilliseconds);
        QueryServiceStatus(service_, &status);
    }
}

int CServiceControl::Start() {
    // A running service answers 1 without a start. IsRunning closed the handles again, so Open
    // runs once more below.
    if (IsRunning() != 0) {
        return 1;
    }
    if (Open() == 0) {
        return 0;
    }
    const BOOL started = StartServiceW(service_, 0, nullptr);
    if (started) {
        waitForState(SERVICE_RUNNING);
    }
    Close();
    return started ? 1 : 0;
}

int CServiceControl::Stop() {
    if (Open() == 0) {
        return 0;
    }
    SERVICE_STATUS status = {};
    const BOOL stopped = ControlService(service_, SERVICE_CONTROL_STOP, &status);
    // The answer is the control call's, even when the wait ends before the service has stopped.
    if (stopped) {
        waitForState(SERVICE_STOPPED);
    }
    Close();
    return stopped ? 1 : 0;
}

int CServiceControl::SendControl(DWORD control, SERVICE_STATUS* status) {
    if (Open() == 0) {
        return 0;
    }
    SERVICE_STATUS local = {};
    // The caller may pass null for the status, in which case the local one receives it.
    const BOOL sent = ControlService(service_, control, status != nullptr ? status : &local);
    Close();
    return sent ? 1 : 0;
}

int CServiceControl::Create(const WCHAR* displayName, const WCHAR* binaryPath, DWORD serviceType, DWORD startType,
                            const WCHAR* loadOrderGroup, const WCHAR* dependencies) {
    // The database lock is taken before creation and released right after it, whether creation
    // succeeded or not.
    if (manager_.Open() == 0 || name_.Length() == 0 || manager_.Lock() == 0) {
        return 0;
    }
    managerHandle_ = manager_.Handle();
    service_ = CreateServiceW(managerHandle_, name_.Text(), displayName, SERVICE_ALL_ACCESS, serviceType, startType,
                              SERVICE_ERROR_NORMAL, binaryPath, loadOrderGroup, nullptr, dependencies, nullptr, nullptr);
    manager_.Unlock();
    if (service_ == nullptr) {
        return 0;
    }
    // On success, the new handle is released along with the manager, and the service is reached
    // again by name later.
    Close();
    return 1;
}

int CServiceControl::Delete(int force) {
    // The answer here is Disable's.
    if (IsRunning() != 0 && force == 0) {
        return Disable();
    }
    int result = 1;
    // A service that does not open leaves the answer at 1. The event-log key is deleted on the
    // same machine either way.
    if (Open() != 0) {
        result = DeleteService(service_) ? 1 : 0;
        Close();
    }
    CStr eventLogKey(u"System\\CurrentControlSet\\Services\\EventLog\\System\\");
    eventLogKey += name_;
    CRegistryKey(machine_.Text(), eventLogKey.Text()).DeleteTree();
    return result;
}

CStr CServiceControl::serviceKey() const {
    CStr path(kServicesKey);
    path += name_;
    return path;
}

int CServiceControl::keyExists(const WCHAR* machine, const CStr& path) const {
    CRegistryKey key(machine, path.Text());
    // Read access is enough for a key to count as present.
    key.SetAccess(KEY_READ);
    return key.Exists();
}

int CServiceControl::ServiceKeyExists() {
    // The service must open through the manager before its key is looked at.
    if (Open() == 0) {
        return 0;
    }
    Close();
    return keyExists(machine_.Text(), serviceKey());
}

int CServiceControl::LegacyEnumKeyExists() {
    CStr path(kLegacyRootKey);
    // For a service named "foo" this tests "...\Enum\Root\LEGACY_FOO" on the service's machine.
    path += upperCased(name_);
    return keyExists(machine_.Text(), path);
}

int CServiceControl::LegacyDeviceKeyExists() {
    CStr path(kLegacyRootKey);
    path += upperCased(name_);
    path += u"\\0000";
    // This test and the root device test look at the local registry, whatever the machine.
    return keyExists(nullptr, path);
}

int CServiceControl::RootDeviceKeyExists() {
    CStr path(u"System\\CurrentControlSet\\Enum\\Root\\");
    path += upperCased(name_);
    path += u"\\0000";
    return keyExists(nullptr, path);
}

int CServiceControl::HasEnumeratedDevices() {
    CStr path(u"System\\CurrentControlSet\\");
    path += upperCased(name_);
    path += u"\\Enum";
    // The upper-cased name sits between CurrentControlSet and Enum. The Count value is read from
    // the local key and must be non-zero.
    if (keyExists(nullptr, path) == 0) {
        return 0;
    }
    CRegistryKey key(path.Text());
    DWORD count = 0;
    return key.ReadDword(u"Count", &count) != 0 && count != 0 ? 1 : 0;
}

int CServiceControl::SetStartType(DWORD startType) {
    if (ServiceKeyExists() == 0) {
        return 0;
    }
    CRegistryKey key(machine_.Text(), serviceKey().Text());
    // DeleteFlag is removed before Start is written, and the answer is only the write's.
    key.DeleteValue(u"DeleteFlag");
    return key.WriteDword(u"Start", startType);
}

int CServiceControl::Disable() {
    if (ServiceKeyExists() == 0) {
        return 0;
    }
    return CRegistryKey(machine_.Text(), serviceKey().Text()).WriteDword(u"Start", kDisabledStart);
}

int CServiceControl::IsDisabled() {
    if (ServiceKeyExists() == 0) {
        return 0;
    }
    DWORD start = 0;
    return CRegistryKey(machine_.Text(), serviceKey().Text()).ReadDword(u"Start", &start) != 0 &&
                   start == kDisabledStart
               ? 1
               : 0;
}

int CServiceControl::IsMarkedForDeletion() {
    if (ServiceKeyExists() != 0) {
        DWORD flag = 0;
        // A missing or non-DWORD value leaves flag at 0, so only a DeleteFlag of 1 counts.
        CRegistryKey(machine_.Text(), serviceKey().Text()).ReadDword(u"DeleteFlag", &flag);
        if (flag == 1) {
            return 1;
        }
    }
    if (name_.Length() == 0) {
        return 0;
    }
    // Here the name is used as given, not upper-cased, and the key is read on the local machine.
    CStr path(kLegacyRootKey);
    path += name_;
    path += u"\\0000";
    DWORD status = 0;
    // StatusFlags must equal kMarkedLegacyStatus exactly; a missing value leaves 0.
    CRegistryKey(path.Text()).ReadDword(u"StatusFlags", &status);
    return status == kMarkedLegacyStatus ? 1 : 0;
}

int CServiceControl::RemoveLegacyDevice(const WCHAR* setupClass) {
    if (name_.Length() == 0 || setupClass == nullptr || setupClass[0] == 0) {
        return 0;
    }
    GUID classes[kClassGuidRoom] = {};
    DWORD found = 0;
    // When no class is found for the name, the answer is 0.
    if (!SetupDiClassGuidsFromNameW(setupClass, classes, kClassGuidRoom, &found) || found == 0) {
        return 0;
    }
    // The set is built for the first class only, and it is destroyed whatever the outcome.
    HDEVINFO set = SetupDiCreateDeviceInfoList(&classes[0], nullptr);
    if (set == INVALID_HANDLE_VALUE) {
        return 0;
    }
    CStr instance(u"Root\\LEGACY_");
    instance += name_;
    instance += u"\\0000";
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    // Removal runs only when the instance opens in that set.
    const BOOL removed = SetupDiOpenDeviceInfoW(set, instance.Text(), nullptr, DIOD_INHERIT_CLASSDRVS, &device) &&
                         SetupDiRemoveDevice(set, &device);
    SetupDiDestroyDeviceInfoList(set);
    return removed ? 1 : 0;
}
