/*
 * Answers Windows system queries (versions, system information, computer names, locale text and
 * host-name resolution) from the simulated machine that sim::currentMachine returns. Each call
 * fetches the machine afresh, so a change of current machine shows up on the next query. The A and
 * W variants share the same helpers and differ in converting text to the ANSI code page, and names
 * follow GetComputerName's buffer-size rules.
 */
#include "platform/system_info.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "language_names.h"
#include "sim/machine.h"
#include "text.h"

namespace {

std::shared_ptr<const sim::Machine> machine() { return sim::currentMachine(); }

template <class Info, class Char>
void fillVersion(Info* info, const Char* servicePack, size_t length) {
    const sim::OsIdentity& os = machine()->os;
    info->dwMajorVersion = os.major;
    info->dwMinorVersion = os.minor;
    info->dwBuildNumber = os.build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    // At most 127 characters are copied, so the zeroed last element of the 128-element
    // szCSDVersion stays its terminator.
    std::copy(servicePack, servicePack + std::min<size_t>(length, 127), info->szCSDVersion);
}

template <class InfoEx>
void fillVersionEx(InfoEx* info) {
    const sim::OsIdentity& os = machine()->os;
    info->wServicePackMajor = os.servicePackMajor;
    info->wServicePackMinor = os.servicePackMinor;
    info->wSuiteMask = os.suiteMask;
    info->wProductType = os.productType;
    info->wReserved = 0;
}

// Copies a name with GetComputerName's size rules: the error when it does not fit.
template <class Char>
BOOL copyName(const std::basic_string<Char>& name, Char* buffer, DWORD* size, DWORD tooSmall) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Example with name "HOST1": a size of 5 fails and sets it to 6; a size of 6 copies the name
    // and sets it to 5, the length without the terminator.
    if (buffer == nullptr || *size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(tooSmall);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

std::u16string netBiosName() {
    std::u16string name = plat::detail::upper(plat::detail::utf8ToUtf16(machine()->hostName));
    // The uppercased host name, cut to MAX_COMPUTERNAME_LENGTH characters.
    return name.substr(0, MAX_COMPUTERNAME_LENGTH);
}

bool computerName(COMPUTER_NAME_FORMAT format, std::u16string* out) {
    const auto m = machine();
    const std::string& fqdn = m->fullyQualifiedName;
    // Example: "host.corp.example" splits at its first dot, giving the domain "corp.example"; a
    // name with no dot has an empty domain.
    const size_t dot = fqdn.find('.');
    switch (format) {
    case ComputerNameNetBIOS:
    case ComputerNamePhysicalNetBIOS:
        *out = netBiosName();
        return true;
    case ComputerNameDnsHostname:
    case ComputerNamePhysicalDnsHostname:
        *out = plat::detail::utf8ToUtf16(m->hostName);
        return true;
    case ComputerNameDnsDomain:
    case ComputerNamePhysicalDnsDomain:
        *out = dot == std::string::npos ? u"" : plat::detail::utf8ToUtf16(fqdn.substr(dot + 1));
        return true;
    case ComputerNameDnsFullyQualified:
    case ComputerNamePhysicalDnsFullyQualified:
        *out = plat::detail::utf8ToUtf16(fqdn.empty() ? m->hostName : fqdn);
        return true;
    // An unknown format returns false, and the callers set ERROR_INVALID_PARAMETER.
    default:
        return false;
    }
}

bool localeText(LCTYPE type, std::u16string* out) {
    // Only the low 16 bits are compared, so flags carried in the high bits are ignored.
    if ((type & 0xFFFF) == LOCALE_SSHORTDATE) {
        *out = plat::detail::utf8ToUtf16(machine()->shortDateFormat);
        return true;
    }
    if ((type & 0xFFFF) == LOCALE_SENGLANGUAGE) {
        *out = plat::detail::englishLanguageName(machine()->locale);
        // A locale with no English name is reported like an unsupported type.
        if (!out->empty()) {
            return true;
        }
    }
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
}

} // namespace

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    // Both the plain and the extended structure sizes are accepted; the extended fields are filled
    // only when the size says so.
    if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                            info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const std::u16string sp = plat::detail::utf8ToUtf16(machine()->os.servicePack);
    fillVersion(info, sp.c_str(), sp.size());
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
        fillVersionEx(reinterpret_cast<OSVERSIONINFOEXW*>(info));
    }
    return TRUE;
}

BOOL GetVersionExW(OSVERSIONINFOEXW* info) { return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(info)); }

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                            info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The service pack text is converted from UTF-8 through UTF-16 to the ANSI code page.
    const std::string sp = plat::detail::utf16ToAnsi(plat::detail::utf8ToUtf16(machine()->os.servicePack));
    fillVersion(info, sp.c_str(), sp.size());
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA)) {
        fillVersionEx(reinterpret_cast<OSVERSIONINFOEXA*>(info));
    }
    return TRUE;
}

BOOL GetVersionExA(OSVERSIONINFOEXA* info) { return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(info)); }

DWORD GetVersion() {
    const sim::OsIdentity& os = machine()->os;
    // Example: version 6.1 build 7601 gives 0x1DB10106; build bits above the low 15 are dropped.
    return (os.major & 0xFF) | ((os.minor & 0xFF) << 8) | ((os.build & 0x7FFF) << 16);
}

void GetNativeSystemInfo(SYSTEM_INFO* info) {
    const auto m = machine();
    std::memset(info, 0, sizeof *info);
    info->wProcessorArchitecture = m->processorArchitecture;
    info->dwPageSize = 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFFull);
    info->dwNumberOfProcessors = m->processorCount;
    // Shifting a 64-bit value by 64 is undefined, so 64 or more processors set every bit; 4
    // processors give 0xF.
    info->dwActiveProcessorMask = m->processorCount >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << m->processorCount) - 1;
    info->dwProcessorType = m->processorArchitecture == PROCESSOR_ARCHITECTURE_IA64 ? 2200
                            : m->processorArchitecture == PROCESSOR_ARCHITECTURE_INTEL ? 586
                                                                                       : 8664;
    info->dwAllocationGranularity = 65536;
    info->wProcessorLevel = 6;
}

void GetSystemInfo(SYSTEM_INFO* info) { GetNativeSystemInfo(info); }

BOOL GetComputerNameW(LPWSTR buffer, DWORD* size) {
    return copyName(netBiosName(), buffer, size, ERROR_BUFFER_OVERFLOW);
}

BOOL GetComputerNameA(LPSTR buffer, DWORD* size) {
    return copyName(plat::detail::utf16ToAnsi(netBiosName()), buffer, size, ERROR_BUFFER_OVERFLOW);
}

BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, DWORD* size) {
    std::u16string name;
    if (!computerName(format, &name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Unlike GetComputerNameW, a buffer that is too small is reported with ERROR_MORE_DATA.
    return copyName(name, buffer, size, ERROR_MORE_DATA);
}

BOOL GetComputerNameExA(COMPUTER_NAME_FORMAT format, LPSTR buffer, DWORD* size) {
    std::u16string name;
    if (!computerName(format, &name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return copyName(plat::detail::utf16ToAnsi(name), buffer, size, ERROR_MORE_DATA);
}

LCID GetUserDefaultLCID() { return machine()->locale; }

LCID GetSystemDefaultLCID() { return machine()->locale; }

int GetLocaleInfoW(LCID, LCTYPE type, LPWSTR buffer, int size) {
    std::u16string text;
    if (!localeText(type, &text)) {
        // localeText has already set ERROR_INVALID_FLAGS.
        return 0;
    }
    return plat::detail::localeOut(text, buffer, size);
}

int GetLocaleInfoA(LCID, LCTYPE type, LPSTR buffer, int size) {
    std::u16string text;
    if (!localeText(type, &text)) {
        return 0;
    }
    return plat::detail::localeOut(plat::detail::utf16ToAnsi(text), buffer, size);
}

// The version arguments are ignored; the type comes from the machine.
BOOL GetProductInfo(DWORD, DWORD, DWORD, DWORD, DWORD* productType) {
    if (productType == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *productType = machine()->os.productInfo;
    return TRUE;
}

// Only SM_SERVERR2 is answered; every other index gives 0.
int GetSystemMetrics(int index) { return index == SM_SERVERR2 ? machine()->os.serverR2 : 0; }

void RtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build) {
    const sim::OsIdentity& os = machine()->os;
    // Each output is written only when its pointer is not null.
    if (major != nullptr) {
        *major = os.major;
    }
    if (minor != nullptr) {
        *minor = os.minor;
    }
    if (build != nullptr) {
        *build = os.build | 0xF0000000u;  // free build flag, as the system reports it
    }
}

namespace plat {

std::string hostName() { return machine()->hostName; }

bool resolveHostName(const std::string& name, std::string* fullyQualified) {
    const auto m = machine();
    const std::u16string wanted = detail::utf8ToUtf16(name);
    if (m->fullyQualifiedName.empty()) {
        return false;  // a machine whose name does not resolve
    }
    // Either the short host name or the fully qualified one matches, ignoring case, and the fully
    // qualified one is what is returned.
    if (!detail::equalsIgnoringCase(wanted, detail::utf8ToUtf16(m->hostName)) &&
        !detail::equalsIgnoringCase(wanted, detail::utf8ToUtf16(m->fullyQualifiedName))) {
        return false;
    }
    if (fullyQualified != nullptr) {
        *fullyQualified = m->fullyQualifiedName;
    }
    return true;
}

} // namespace plat
