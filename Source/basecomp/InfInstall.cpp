/*
 * Installs an opened INF in a fixed order. First come the file operations and non-file parts of
 * the copy-files sections. Next, a device is installed when no device key exists for the INF's
 * service and the INF names both a class and a class GUID. Then come the service sections, and
 * last the software-settings sections, which write under the service's Device0 key. InstallAll
 * runs every listed section, while InstallSection runs one named section plus its ".Services" and
 * ".SoftwareSettings" companions. Both clear fileErrors_, reset *reboot, AND each step's 0/1
 * outcome into one result and end in finishInstall.
 */
#include "Source/basecomp/Inf.h"
#include "Source/basecomp/ServiceControl.h"
#include "platform/error.h"
#include "platform/services.h"
#include "platform/setup_install.h"

namespace {

constexpr DWORD kServiceNameChars = 254;
constexpr DWORD kParameterServiceChars = 2048;
// Log configuration, INI files, registry, INI-to-registry and profile
// items: everything of a section but its files.
constexpr UINT kSectionParts = SPINST_LOGCONFIG | SPINST_INIFILES | SPINST_REGISTRY | SPINST_INI2REG |
                               SPINST_PROFILEITEMS;

} // namespace

int CInf::InstallAll(int* reboot)
{
    // With no open INF nothing runs and *reboot is left as the caller had it.
    if (inf_ == INVALID_HANDLE_VALUE) {
        return 0;
    }
    if (reboot != nullptr) {
        *reboot = 0;
    }
    // Cleared so each run starts with an empty error list.
    fileErrors_.clear();
    int result = 1;
    for (const CStr& section : copyFilesSections_) {
        // Every section is tried even after one fails; the AND keeps result at 1 only while all
        // succeed, e.g. 1 & 1 & 0 gives 0.
        result &= InstallFromSection(section.Text(), HKEY_LOCAL_MACHINE) != 0 ? 1 : 0;
    }
    WCHAR service[kServiceNameChars] = {};
    GetServiceName(nullptr, service, kServiceNameChars);
    CServiceControl control(service);
    // PnP mode checks the root device key, other modes the legacy key; the device is installed
    // only when the chosen key is absent.
    const int present = pnpMode_ != 0 ? control.RootDeviceKeyExists() : control.LegacyDeviceKeyExists();
    if (present == 0 && GetClass() != nullptr && GetClassGuid() != nullptr) {
        result &= InstallDevice(reboot) != 0 ? 1 : 0;
    }
    for (const CStr& section : serviceSections_) {
        result &= InstallServices(section.Text()) != 0 ? 1 : 0;
    }
    for (const CStr& section : settingsSections_) {
        result &= InstallDeviceParameters(section.Text()) != 0 ? 1 : 0;
    }
    return finishInstall(result, reboot);
}

int CInf::InstallSection(const WCHAR* section, int* reboot, int ignoreDeleteErrors)
{
    if (inf_ == INVALID_HANDLE_VALUE) {
        return 0;
    }
    // Kept in the member after this call; InstallAll never resets it, so the value persists into
    // later runs.
    ignoreDeleteErrors_ = ignoreDeleteErrors;
    if (reboot != nullptr) {
        *reboot = 0;
    }
    fileErrors_.clear();
    int result = InstallFromSection(section, HKEY_LOCAL_MACHINE) != 0 ? 1 : 0;
    WCHAR service[kServiceNameChars] = {};
    GetServiceName(nullptr, service, kServiceNameChars);
    // A section install always asks for the legacy device.
    if (CServiceControl(service).LegacyDeviceKeyExists() == 0 && GetClass() != nullptr && GetClassGuid() != nullptr) {
        result &= InstallDevice(reboot) != 0 ? 1 : 0;
    }
    CStr services(section);
    services += u".Services";
    // Services are installed only from a section named "<section>.Services" (case ignored) that
    // has an AddService or DelService line; the first such section ends the search.
    for (const CStr& name : sectionNames()) {
        INFCONTEXT line{};
        if ((SetupFindFirstLineW(inf_, name.Text(), u"AddService", &line) ||
             SetupFindFirstLineW(inf_, name.Text(), u"DelService", &line)) &&
            name.CompareNoCase(services.Text()) == 0) {
            result &= InstallServices(name.Text()) != 0 ? 1 : 0;
            break;
        }
    }
    CStr settings(section);
    settings += u".SoftwareSettings";
    for (const CStr& name : settingsSections_) {
        // A substring match: a listed name containing "<section>.SoftwareSettings", such as
        // "Foo.SoftwareSettings.NT" for "Foo", causes the exact "Foo.SoftwareSettings" to be
        // installed rather than the listed name.
        if (name.FindNoCase(settings.Text()) >= 0) {
            result &= InstallDeviceParameters(settings.Text()) != 0 ? 1 : 0;
            break;
        }
    }
    return finishInstall(result, reboot);
}

// Start menu items are created whatever the result; a set fileErrorFlag_ forces failure, and
// *reboot becomes 1 only on success with rebootNeeded_ set.
int CInf::finishInstall(int result, int* reboot)
{
    CreateStartMenuItems();
    if (fileErrorFlag_ != 0) {
        result = 0;
    }
    if (result != 0 && rebootNeeded_ != 0 && reboot != nullptr) {
        *reboot = 1;
    }
    return result;
}

int CInf::InstallFromSection(const WCHAR* section, HKEY root)
{
    if (section == nullptr || root == nullptr) {
        return 0;
    }
    // Reset for each section before its file operations run.
    needMediaCount_ = 0;
    // Short-circuits: once copying fails, deletes, renames and the registry and INI parts are all
    // skipped.
    if (!CopyFiles(section) || !DeleteFiles(section) || !RenameFiles(section)) {
        return 0;
    }
    // Applies every non-file part of the section against the given root, with this object as the
    // context argument.
    return SetupInstallFromInfSectionW(nullptr, inf_, section, kSectionParts, root, sourceDirectory_.Text(), 0,
                                       nullptr, this, nullptr, nullptr)
               ? 1
               : 0;
}

int CInf::InstallServices(const WCHAR* section)
{
    if (SetupInstallServicesFromInfSectionW(inf_, section, 0)) {
        return 1;
    }
    const DWORD error = GetLastError();
    // A service that already exists counts as success, so repeating an install on a system that
    // has it still returns 1.
    return error == ERROR_SERVICE_EXISTS || error == ERROR_DUPLICATE_SERVICE_NAME ? 1 : 0;
}

int CInf::InstallDeviceParameters(const WCHAR* section)
{
    CStr service;
    // A failed or empty service name returns 0 before any registry key is touched.
    const int named = GetServiceName(nullptr, service.OpenBuffer(kParameterServiceChars), kParameterServiceChars);
    service.CloseBuffer();
    if (named == 0 || service.empty()) {
        return 0;
    }
    // For service "abc" the key is System\CurrentControlSet\Services\abc\Device0 under
    // HKEY_LOCAL_MACHINE, created when missing.
    CStr path(u"System\\CurrentControlSet\\Services\\");
    path += service;
    path += u"\\Device0";
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.Text(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return 0;
    }
    // Only the registry part of the section is applied, relative to the Device0 key; the key is
    // closed whatever the outcome.
    const BOOL installed = SetupInstallFromInfSectionW(nullptr, inf_, section, SPINST_REGISTRY, key, nullptr, 0,
                                                       nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return installed ? 1 : 0;
}
