/*
 * Emulates the service control manager for the current simulated machine. Services live in an
 * in-memory table keyed by upper-cased name and are mirrored by a key under the Services path of
 * the registry store. Each call takes the manager's mutex and calls follow() first, which drops
 * every service, handle and the database lock once a different machine is loaded. Handles are
 * numbers issued from a counter and looked up in a map. A service deleted while running is only
 * marked, and ControlService removes it when it stops.
 */
#include "platform/services.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/registry_value_types.h"
#include "platform/system_info.h"
#include "registry_store.h"
#include "scheduler.h"
#include "sim/machine.h"
#include "text.h"

using plat::detail::noteCall;
using plat::detail::RegistryStore;
using plat::detail::StoredValue;

namespace {

// The trailing backslash lets a service name be appended directly.
const std::u16string kServicesKey = u"SYSTEM\\CurrentControlSet\\Services\\";

// state here is only ever SERVICE_STOPPED or SERVICE_RUNNING. markedForDeletion is set when a
// running service is deleted.
struct Service {
    std::u16string name;  // as created
    DWORD type = 0;
    DWORD state = SERVICE_STOPPED;
    bool markedForDeletion = false;
};

// A manager handle carries no service name. The database lock token is a non-manager entry with an
// empty name, which names no service because CreateServiceW refuses empty names.
struct Handle {
    bool manager;
    std::u16string service;  // upper-cased name, for a service handle
};

// Upper-cases the prefix and the name alike, so paths built from a folded name and from an
// as-created name come out the same.
std::u16string keyPath(const std::u16string& name) { return plat::detail::upper(kServicesKey + name); }

// Stores the DWORD's four bytes in native order; startValue accepts exactly that size when it
// reads Start back.
StoredValue dword(const char16_t* name, DWORD value) {
    StoredValue stored{name, REG_DWORD, {}, {}};
    stored.bytes.resize(sizeof value);
    std::memcpy(stored.bytes.data(), &value, sizeof value);
    return stored;
}

StoredValue text(const char16_t* name, const std::u16string& value, DWORD type = REG_SZ) {
    return StoredValue{name, type, {value}, {}};
}

// The services, handles and database lock of the current machine; a newly
// loaded machine drops them.
class ServiceManager {
public:
    static ServiceManager& instance() {
        // Allocated once and never destroyed, so calls made during process exit still find it.
        static auto* manager = new ServiceManager;
        return *manager;
    }

    std::mutex& mutex() { return mutex_; }

    // Lock held by the caller for everything below.
    void follow() {
        // Comparing against the locked weak pointer also resets the state when the earlier machine
        // is gone, because the lock then yields null. next_ is not reset, so numbers from an
        // earlier machine are never issued again and fail lookup.
        const std::shared_ptr<const sim::Machine> machine = sim::currentMachine();
        if (machine != machine_.lock()) {
            machine_ = machine;
            services_.clear();
            handles_.clear();
            lock_ = 0;
        }
    }
    SC_HANDLE add(Handle handle) {
        // Numbers step by 8 from 0x5C000, so the first handle is 0x5C008 and no handle is ever
        // null.
        next_ += 8;
        handles_.emplace(next_, std::move(handle));
        return reinterpret_cast<SC_HANDLE>(next_);
    }
    Handle* find(SC_HANDLE handle) {
        const auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
        return it == handles_.end() ? nullptr : &it->second;
    }
    // Erases an entry of any kind; a number that was never issued, or is already closed, gives
    // false.
    bool close(SC_HANDLE handle) { return handles_.erase(reinterpret_cast<uintptr_t>(handle)) == 1; }
    // The service a service handle names; null (with the last error set)
    // when the handle is not open or the service is gone.
    Service* service(SC_HANDLE handle) {
        const Handle* open = find(handle);
        // A manager handle is refused in the same way as an unknown one.
        if (open == nullptr || open->manager) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        const auto it = services_.find(open->service);
        if (it == services_.end()) {
            SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
            return nullptr;
        }
        return &it->second;
    }
    std::map<std::u16string, Service>& services() { return services_; }
    // Removes the service and its key.
    void remove(const std::u16string& folded) {
        services_.erase(folded);
        RegistryStore& registry = RegistryStore::instance();
        // Walks the key tree with an explicit stack. A key that has subkeys stays on the stack
        // while its children are pushed above it, and is checked again once they are gone. For key
        // A with one subkey B: A\B is pushed, A\B has no subkeys and is removed, then A has none
        // and is removed.
        std::vector<std::u16string> pending{keyPath(folded)};
        // Deepest keys first: a key goes only once its subkeys have gone.
        while (!pending.empty()) {
            const std::u16string path = pending.back();
            const std::vector<std::u16string> children = registry.subkeys(path);
            if (children.empty()) {
                registry.remove(path);
                pending.pop_back();
            }
            for (const std::u16string& child : children) {
                // Child names are folded to match the upper-cased parent path.
                pending.push_back(path + u"\\" + plat::detail::upper(child));
            }
        }
    }
    uintptr_t& lock() { return lock_; }

private:
    std::mutex mutex_;
    std::weak_ptr<const sim::Machine> machine_;
    std::map<std::u16string, Service> services_;  // by upper-cased name
    std::map<uintptr_t, Handle> handles_;
    uintptr_t next_ = 0x5C000;
    uintptr_t lock_ = 0;
};

bool isLocalMachine(LPCWSTR machineName) {
    std::u16string name = machineName != nullptr ? std::u16string(machineName) : std::u16string();
    // A leading pair of backslashes is stripped, so a name with that prefix matches the same name
    // without it; a null or empty name means this machine.
    if (name.rfind(u"\\\\", 0) == 0) {
        name.erase(0, 2);
    }
    WCHAR local[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    GetComputerNameW(local, &size);
    // The name is compared with GetComputerNameW's result, ignoring case.
    return name.empty() || plat::detail::equalsIgnoringCase(name, local);
}

void fillStatus(const Service& service, SERVICE_STATUS* status) {
    // Zeroes every field first, so checkpoint and wait hints are always 0. The accepted-controls
    // field is 1 only while running.
    std::memset(status, 0, sizeof *status);
    status->dwServiceType = service.type;
    status->dwCurrentState = service.state;
    status->dwControlsAccepted = service.state == SERVICE_RUNNING ? 1 : 0;
}

// Runs one call on an open service under the manager's lock; a handle that
// names no service fails the call.
template <class Call>
BOOL onService(SC_HANDLE handle, Call call) {
    // The call runs with the mutex held, so it may change the Service and use m freely. Its
    // Service reference is valid only until the call removes that service.
    ServiceManager& m = ServiceManager::instance();
    std::lock_guard<std::mutex> guard(m.mutex());
    m.follow();
    Service* s = m.service(handle);
    return s != nullptr ? call(m, *s) : FALSE;
}

DWORD startValue(const std::u16string& folded) {
    StoredValue value;
    // A Start value that is missing or of the wrong size counts as demand start, so only an
    // explicit SERVICE_DISABLED blocks StartServiceW.
    DWORD start = SERVICE_DEMAND_START;
    if (RegistryStore::instance().value(keyPath(folded), u"Start", &value) && value.bytes.size() == sizeof start) {
        std::memcpy(&start, value.bytes.data(), sizeof start);
    }
    return start;
}

} // namespace

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR, DWORD) {
    noteCall(__func__);
    // Remote names fail with ERROR_BAD_NETPATH before the lock is taken.
    if (!isLocalMachine(machineName)) {
        SetLastError(ERROR_BAD_NETPATH);
        return nullptr;
    }
    ServiceManager& m = ServiceManager::instance();
    std::lock_guard<std::mutex> guard(m.mutex());
    m.follow();
    // Access rights and the database name are ignored; each local open gives a new manager handle.
    return m.add(Handle{true, {}});
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD) {
    noteCall(__func__);
    ServiceManager& m = ServiceManager::instance();
    std::lock_guard<std::mutex> guard(m.mutex());
    m.follow();
    const Handle* open = m.find(manager);
    if (open == nullptr || !open->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Names match regardless of case. A null name becomes empty, which matches no service.
    const std::u16string folded = plat::detail::upper(serviceName != nullptr ? serviceName : u"");
    if (m.services().count(folded) == 0) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    return m.add(Handle{false, folded});
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD, DWORD serviceType,
                         DWORD startType, DWORD errorControl, LPCWSTR binaryPath, LPCWSTR loadOrderGroup, LPDWORD,
                         LPCWSTR, LPCWSTR, LPCWSTR) {
    noteCall(__func__);
    ServiceManager& m = ServiceManager::instance();
    std::lock_guard<std::mutex> guard(m.mutex());
    m.follow();
    const Handle* open = m.find(manager);
    if (open == nullptr || !open->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (serviceName == nullptr || serviceName[0] == 0 || binaryPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::u16string name = serviceName;
    const std::u16string folded = plat::detail::upper(name);
    const auto existing = m.services().find(folded);
    if (existing != m.services().end()) {
        // A name still present because its deletion is pending reports that deletion rather than a
        // plain name clash.
        SetLastError(existing->second.markedForDeletion ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
        return nullptr;
    }
    // The table entry keeps the name as spelled. The registry key is created at the folded path,
    // with the as-spelled path passed alongside it.
    m.services().emplace(folded, Service{name, serviceType, SERVICE_STOPPED, false});
    RegistryStore& registry = RegistryStore::instance();
    const std::u16string path = keyPath(folded);
    registry.create(path, kServicesKey + name);
    registry.setValue(path, dword(u"Type", serviceType));
    registry.setValue(path, dword(u"Start", startType));
    registry.setValue(path, dword(u"ErrorControl", errorControl));
    // The binary path is stored as REG_EXPAND_SZ. The display name, and a group name that is not
    // empty, are written only when given; the other arguments are not kept.
    registry.setValue(path, text(u"ImagePath", binaryPath, REG_EXPAND_SZ));
    if (displayName != nullptr) {
        registry.setValue(path, text(u"DisplayName", displayName));
    }
    if (loadOrderGroup != nullptr && loadOrderGroup[0] != 0) {
        registry.setValue(path, text(u"Group", loadOrderGroup));
    }
    return m.add(Handle{false, folded});
}

BOOL DeleteService(SC_HANDLE service) {
    noteCall(__func__);
    return onService(service, [&](ServiceManager& m, Service& s) -> BOOL {
        // A second delete of a service already marked fails.
        if (s.markedForDeletion) {
            SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
            return FALSE;
        }
        const std::u16string folded = plat::detail::upper(s.name);
        // A stopped service goes at once, both its table entry and its registry key. Handles still
        // open to it then fail with ERROR_SERVICE_DOES_NOT_EXIST.
        if (s.state == SERVICE_STOPPED) {
            m.remove(folded);
            return TRUE;
        }
        // A running service is only marked, with DeleteFlag written to its key; ControlService
        // removes it when it stops.
        s.markedForDeletion = true;
        RegistryStore::instance().setValue(keyPath(folded), dword(u"DeleteFlag", 1));
        return TRUE;
    });
}

BOOL StartServiceW(SC_HANDLE service, DWORD, LPCWSTR*) {
    noteCall(__func__);
    return onService(service, [&](ServiceManager&, Service& s) -> BOOL {
        DWORD error = ERROR_SUCCESS;
        // The checks run in this order, so a marked service reports the deletion even when it is
        // also running or disabled.
        if (s.markedForDeletion) {
            error = ERROR_SERVICE_MARKED_FOR_DELETE;
        } else if (s.state != SERVICE_STOPPED) {
            error = ERROR_SERVICE_ALREADY_RUNNING;
        } else if (startValue(plat::detail::upper(s.name)) == SERVICE_DISABLED) {
            error = ERROR_SERVICE_DISABLED;
        }
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return FALSE;
        }
        // Starting takes effect at once: the state goes straight to running, with no pending step.
        s.state = SERVICE_RUNNING;
        return TRUE;
    });
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
    noteCall(__func__);
    return onService(service, [&](ServiceManager& m, Service& s) -> BOOL {
        if (status == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Only stop and interrogate are accepted, and either one fails on a stopped service.
        if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_INTERROGATE) {
            SetLastError(ERROR_INVALID_SERVICE_CONTROL);
            return FALSE;
        }
        if (s.state == SERVICE_STOPPED) {
            SetLastError(ERROR_SERVICE_NOT_ACTIVE);
            return FALSE;
        }
        if (control == SERVICE_CONTROL_STOP) {
            s.state = SERVICE_STOPPED;
        }
        // Status is filled after the state change, so a stop reports SERVICE_STOPPED. It is also
        // filled before remove, which erases the Service that s refers to.
        fillStatus(s, status);
        if (s.state == SERVICE_STOPPED && s.markedForDeletion) {
            m.remove(plat::detail::upper(s.name));
        }
        return TRUE;
    });
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
    noteCall(__func__);
    return onService(service, [&](ServiceManager&, Service& s) -> BOOL {
        if (status == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        fillStatus(s, status);
        return TRUE;
    });
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    noteCall(__func__);
    ServiceManager& m = ServiceManager::instance();
    std::lock_guard<std::mutex> guard(m.mutex());
    m.follow();
    if (!m.close(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

SC_LOCK LockServiceDatabase(SC_HANDLE manager) {
    noteCall(__func__);
    ServiceManager& m = ServiceManager::instance();
    std::lock_guard<std::mutex> guard(m.mutex());
    m.follow();
    const Handle* open = m.find(manager);
    if (open == nullptr || !open->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Only one lock exists at a time; a second caller gets ERROR_SERVICE_DATABASE_LOCKED until the
    // holder unlocks.
    if (m.lock() != 0) {
        SetLastError(ERROR_SERVICE_DATABASE_LOCKED);
        return nullptr;
    }
    // The token is issued as a handle entry, so its number never collides with a real handle.
    m.lock() = reinterpret_cast<uintptr_t>(m.add(Handle{false, {}}));
    return reinterpret_cast<SC_LOCK>(m.lock());
}

BOOL UnlockServiceDatabase(SC_LOCK lock) {
    noteCall(__func__);
    ServiceManager& m = ServiceManager::instance();
    std::lock_guard<std::mutex> guard(m.mutex());
    m.follow();
    // Only the current token unlocks; its handle entry is closed and the lock is cleared.
    if (lock == nullptr || reinterpret_cast<uintptr_t>(lock) != m.lock()) {
        SetLastError(ERROR_SERVICE_NOT_LOCKED);
        return FALSE;
    }
    m.close(static_cast<SC_HANDLE>(lock));
    m.lock() = 0;
    return TRUE;
}

BOOL QueryServiceLockStatusW(SC_HANDLE manager, QUERY_SERVICE_LOCK_STATUSW* status, DWORD size, LPDWORD needed) {
    noteCall(__func__);
    ServiceManager& m = ServiceManager::instance();
    std::lock_guard<std::mutex> guard(m.mutex());
    m.follow();
    const Handle* open = m.find(manager);
    if (open == nullptr || !open->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // While locked the owner is always reported as LocalSystem, and the duration is always 0.
    static constexpr char16_t kOwner[] = u"LocalSystem";
    const bool locked = m.lock() != 0;
    // The owner string goes right after the structure in the caller's buffer. The size needed is
    // the structure plus the string and its terminator: 24 extra bytes when locked (11 characters
    // plus terminator, two bytes each), and 2 when not.
    const DWORD bytes = sizeof(QUERY_SERVICE_LOCK_STATUSW) + (locked ? sizeof kOwner : sizeof(char16_t));
    if (needed != nullptr) {
        *needed = bytes;
    }
    // needed is set before the size check, so a caller can learn the size with a null or short
    // buffer.
    if (status == nullptr || size < bytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // lpLockOwner points into the caller's own buffer, just past the structure.
    auto* owner = reinterpret_cast<WCHAR*>(status + 1);
    std::memcpy(owner, locked ? kOwner : u"", locked ? sizeof kOwner : sizeof(char16_t));
    status->fIsLocked = locked ? 1 : 0;
    status->lpLockOwner = owner;
    status->dwLockDuration = 0;
    return TRUE;
}
