/*
 * Carries out the AddService and DelService lines of an INF section through the service control
 * manager, stopping at the first error. AddService names an install section whose ServiceType,
 * StartType, ErrorControl and ServiceBinary entries are required. The service is created only if
 * neither its name nor its display name is already in use. Afterwards the install section's
 * registry lines go under the service's key, and an optional event log section's lines go under
 * the EventLog\System key. DelService treats an absent service as already deleted.
 */
#include <string>
#include <vector>

#include "inf_registry.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/registry_value_types.h"
#include "platform/registry_values.h"
#include "platform/services.h"
#include "platform/setup_install.h"
#include "scheduler.h"
#include "text.h"

using plat::detail::equalsIgnoringCase;
using plat::detail::infField;
using plat::detail::noteCall;

namespace {

const std::u16string kServicesKey = u"SYSTEM\\CurrentControlSet\\Services";

// The service-install section's entries.
struct ServiceInstall {
    DWORD type = 0;
    DWORD start = 0;
    DWORD errorControl = 0;
    std::u16string binary;
    std::u16string group;
    std::u16string displayName;
    std::u16string dependencies;  // texts each with its zero, then one more
};

// Returns empty when the query fails or the path does not fit in MAX_PATH, since the query then
// returns 0 or the needed size.
std::u16string directoryOf(UINT (*query)(LPWSTR, UINT)) {
    WCHAR buffer[MAX_PATH] = {};
    const UINT length = query(buffer, MAX_PATH);
    return length < MAX_PATH ? std::u16string(buffer, length) : std::u16string();
}

// "%10%", "%11%" and "%12%" at the start of a path: the Windows, system and
// drivers directories.
std::u16string expandDirectoryId(const std::u16string& path) {
    // Matches only exact tokens at the very start. These tokens reach here because INF parsing
    // leaves %name% unchanged unless [Strings] defines it. For example, '%12%\x.sys' becomes the
    // system directory plus '\drivers\x.sys'.
    if (path.rfind(u"%10%", 0) == 0) {
        return directoryOf(GetWindowsDirectoryW) + path.substr(4);
    }
    if (path.rfind(u"%11%", 0) == 0) {
        return directoryOf(GetSystemDirectoryW) + path.substr(4);
    }
    if (path.rfind(u"%12%", 0) == 0) {
        return directoryOf(GetSystemDirectoryW) + u"\\drivers" + path.substr(4);
    }
    return path;
}

// A missing entry and an unparsable number both fail. The INT's bits are stored unchanged, so
// '0xFFFFFFFF' comes back as 0xFFFFFFFF.
bool intEntry(HINF inf, const std::u16string& section, PCWSTR key, DWORD* value) {
    INFCONTEXT line{};
    INT number = 0;
    if (!SetupFindFirstLineW(inf, section.c_str(), key, &line) || !SetupGetIntField(&line, 1, &number)) {
        return false;
    }
    *value = static_cast<DWORD>(number);
    return true;
}

// An absent entry reads as empty. For the group and display name, empty later becomes a null
// argument to CreateServiceW.
std::u16string textEntry(HINF inf, const std::u16string& section, PCWSTR key) {
    INFCONTEXT line{};
    return SetupFindFirstLineW(inf, section.c_str(), key, &line) ? infField(line, 1) : std::u16string();
}

// Fails if any required entry is missing or if the binary path ends up empty after expansion.
bool readInstall(HINF inf, const std::u16string& section, ServiceInstall* install) {
    INFCONTEXT line{};
    if (!intEntry(inf, section, u"ServiceType", &install->type) ||
        !intEntry(inf, section, u"StartType", &install->start) ||
        !intEntry(inf, section, u"ErrorControl", &install->errorControl) ||
        !SetupFindFirstLineW(inf, section.c_str(), u"ServiceBinary", &line)) {
        return false;
    }
    install->binary = expandDirectoryId(infField(line, 1));
    install->group = textEntry(inf, section, u"LoadOrderGroup");
    install->displayName = textEntry(inf, section, u"DisplayName");
    // Builds the double-zero list that CreateServiceW takes, so 'A' and 'B' give A\0B\0\0. With no
    // dependencies the list is a single zero, and c_str terminates it again.
    for (const std::u16string& dependency : plat::detail::infListFields(inf, section.c_str(), u"Dependencies")) {
        install->dependencies += dependency;
        install->dependencies += u'\0';
    }
    install->dependencies += u'\0';
    return !install->binary.empty();
}

// Whether another service is named, or shown, by the display name.
bool displayNameTaken(const std::u16string& displayName) {
    HKEY services = nullptr;
    if (displayName.empty() ||
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServicesKey.c_str(), 0, KEY_READ, &services) != ERROR_SUCCESS) {
        return false;
    }
    bool taken = false;
    WCHAR name[256];
    // RegEnumKeyExW replaces chars with the name's length, so it is reset to 256 before each next
    // index. Enumeration ends at the first call that fails, including when the keys run out.
    DWORD chars = 256;
    for (DWORD index = 0; !taken && RegEnumKeyExW(services, index, name, &chars, nullptr, nullptr, nullptr,
                                                  nullptr) == ERROR_SUCCESS;
         ++index, chars = 256) {
        HKEY service = nullptr;
        WCHAR shown[256] = {};
        // The size is one character short of the buffer, so the zeroed last character still
        // terminates a value stored without its own zero.
        DWORD size = sizeof shown - sizeof(WCHAR);
        // A service key name and another service's DisplayName value both count as taken, ignoring
        // case.
        taken = equalsIgnoringCase(std::u16string(name, chars), displayName);
        if (!taken && RegOpenKeyExW(services, name, 0, KEY_QUERY_VALUE, &service) == ERROR_SUCCESS) {
            taken = RegQueryValueExW(service, u"DisplayName", nullptr, nullptr, reinterpret_cast<BYTE*>(shown),
                                     &size) == ERROR_SUCCESS &&
                    equalsIgnoringCase(shown, displayName);
            RegCloseKey(service);
        }
    }
    RegCloseKey(services);
    return taken;
}

// The AddReg lines of `section` written below the key.
DWORD installKeyLines(HINF inf, const std::u16string& section, const std::u16string& key) {
    HKEY opened = nullptr;
    // Creates the key if it is absent. The key is closed whatever installRegistryLines returns.
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &opened, nullptr);
    if (status != ERROR_SUCCESS) {
        return static_cast<DWORD>(status);
    }
    const DWORD error = plat::detail::installRegistryLines(inf, section.c_str(), opened);
    RegCloseKey(opened);
    return error;
}

// Field 1 is the service name and field 3 the install section. Field 4, when present, names the
// event log section, and field 2 is not read.
DWORD addService(HINF inf, SC_HANDLE manager, const INFCONTEXT& line) {
    const std::u16string name = infField(line, 1);
    const std::u16string section = infField(line, 3);
    ServiceInstall install;
    if (name.empty() || !readInstall(inf, section, &install)) {
        return ERROR_BAD_SERVICE_INSTALLSECT;
    }
    // An existing service with that name makes the call fail; it is not updated.
    SC_HANDLE existing = OpenServiceW(manager, name.c_str(), SERVICE_ALL_ACCESS);
    if (existing != nullptr) {
        CloseServiceHandle(existing);
        return ERROR_SERVICE_EXISTS;
    }
    if (displayNameTaken(install.displayName)) {
        return ERROR_DUPLICATE_SERVICE_NAME;
    }
    SC_HANDLE service = CreateServiceW(
        manager, name.c_str(), install.displayName.empty() ? nullptr : install.displayName.c_str(), SERVICE_ALL_ACCESS,
        install.type, install.start, install.errorControl, install.binary.c_str(),
        install.group.empty() ? nullptr : install.group.c_str(), nullptr, install.dependencies.c_str(), nullptr,
        nullptr);
    // CreateServiceW's error is passed on unchanged.
    if (service == nullptr) {
        return GetLastError();
    }
    CloseServiceHandle(service);
    // A registry error after creation is returned, but the service just created stays in place.
    DWORD error = installKeyLines(inf, section, kServicesKey + u"\\" + name);
    const std::u16string eventLog = infField(line, 4);
    if (error == ERROR_SUCCESS && !eventLog.empty()) {
        error = installKeyLines(inf, eventLog, kServicesKey + u"\\EventLog\\System\\" + name);
    }
    return error;
}

DWORD deleteService(SC_HANDLE manager, const INFCONTEXT& line) {
    SC_HANDLE service = OpenServiceW(manager, infField(line, 1).c_str(), SERVICE_ALL_ACCESS);
    if (service == nullptr) {
        // An absent service counts as deleted. Any other open failure returns its own error.
        return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? ERROR_SUCCESS : GetLastError();
    }
    // DeleteService's result decides the error, and the handle is closed either way.
    const DWORD error = DeleteService(service) ? ERROR_SUCCESS : GetLastError();
    CloseServiceHandle(service);
    return error;
}

} // namespace

// The flags argument is ignored. An empty section succeeds without opening the service control
// manager, while a missing section fails with the lookup's error.
BOOL SetupInstallServicesFromInfSectionW(HINF inf, PCWSTR section, DWORD) {
    noteCall(__func__);
    INFCONTEXT line{};
    if (!SetupFindFirstLineW(inf, section, nullptr, &line)) {
        if (GetLastError() != ERROR_LINE_NOT_FOUND) {
            return FALSE;
        }
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) {
        // Returns FALSE with OpenSCManagerW's own error left in place.
        return FALSE;
    }
    DWORD error = ERROR_SUCCESS;
    // Found starts as TRUE for the line already located. SetupFindNextLine writes the next line
    // into the same context, and the loop ends at the section's end or at the first error. Lines
    // with other keys are skipped.
    for (BOOL found = TRUE; found && error == ERROR_SUCCESS; found = SetupFindNextLine(&line, &line)) {
        const std::u16string key = infField(line, 0);
        if (equalsIgnoringCase(key, u"AddService")) {
            error = addService(inf, manager, line);
        } else if (equalsIgnoringCase(key, u"DelService")) {
            error = deleteService(manager, line);
        }
    }
    CloseServiceHandle(manager);
    // Setting this explicitly makes a successful run report ERROR_SUCCESS instead of the
    // ERROR_LINE_NOT_FOUND left by the last SetupFindNextLine.
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
}
