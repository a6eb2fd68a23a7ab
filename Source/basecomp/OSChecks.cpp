// The base's checks of the running operating system: its version, its word
// size and whether the package lists it among the supported systems.
#include <atomic>
#include <cstring>

#include "Source/basecomp/BaseComponent.h"
#include "Source/basecomp/EditionCode.h"
#include "Source/basecomp/RegistryKey.h"
#include "Source/basecomp/TextUtilities.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/system_info.h"

namespace {

using NativeSystemInfoFunction = void (*)(SYSTEM_INFO*);
using ProductInfoFunction = BOOL (*)(DWORD, DWORD, DWORD, DWORD, DWORD*);
using NtVersionFunction = void (*)(DWORD*, DWORD*, DWORD*);

// Cached address of RtlGetNtVersionNumbers; null until found, so a missing export is looked up
// again on each call.
std::atomic<NtVersionFunction> ntVersionNumbers{nullptr};

// The words used in the log lines for a bool.
const char* truth(bool value) { return value ? "TRUE" : "FALSE"; }

// "<system directory>\kernel32.dll".
CStr kernel32Path() {
    WCHAR directory[MAX_PATH] = {};
    GetSystemDirectoryW(directory, MAX_PATH);
    CStr path(directory);
    path += u"\\kernel32.dll";
    return path;
}

// The processor architecture of the (native) system, read only on the NT
// platform; false on another platform.
bool ntArchitecture(HMODULE kernel32, WORD* architecture) {
    // GetNativeSystemInfo reports the real architecture even to a 32-bit process on a 64-bit
    // system; GetSystemInfo is the fallback when it is not exported.
    const auto native = reinterpret_cast<NativeSystemInfoFunction>(GetProcAddress(kernel32, "GetNativeSystemInfo"));
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);
    // On a non-NT platform *architecture is left unchanged.
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT) {
        return false;
    }
    SYSTEM_INFO info = {};
    if (native != nullptr) {
        native(&info);
    } else {
        GetSystemInfo(&info);
    }
    *architecture = info.wProcessorArchitecture;
    return true;
}

// Maps an architecture to the OS name compared against the supported list and to the line logged
// for it.
struct ArchitectureName {
    WORD architecture;
    const WCHAR* name;
    const char* line;
};

// IA32_ON_WIN64 maps to an empty name; an architecture missing from the table also leaves the
// zero-filled name empty and logs DEFAULT.
constexpr ArchitectureName kArchitectureNames[] = {
    {PROCESSOR_ARCHITECTURE_INTEL, u"nt",
     "\r\nIsOSSupported: sysinfo.wProcessorArchitecture: (nt) PROCESSOR_ARCHITECTURE_INTEL\r\n"},
    {PROCESSOR_ARCHITECTURE_IA64, u"nt64",
     "\r\nIsOSSupported: sysinfo.wProcessorArchitecture: (nt64) PROCESSOR_ARCHITECTURE_IA64\r\n"},
    {PROCESSOR_ARCHITECTURE_AMD64, u"nt_x86-64",
     "\r\nIsOSSupported: sysinfo.wProcessorArchitecture: (nt_x86-64) PROCESSOR_ARCHITECTURE_AMD64\r\n"},
    {PROCESSOR_ARCHITECTURE_IA32_ON_WIN64, u"",
     "\r\nIsOSSupported: sysinfo.wProcessorArchitecture: (NULL) PROCESSOR_ARCHITECTURE_IA32_ON_WIN64\r\n"},
};

// Copies at most capacity - 1 characters and always terminates; with capacity 4, "nt_x86-64"
// becomes "nt_".
void setName(OSDescription* os, const WCHAR* name) {
    const size_t capacity = sizeof os->szOSName / sizeof os->szOSName[0];
    size_t i = 0;
    for (; name[i] != 0 && i + 1 < capacity; ++i) {
        os->szOSName[i] = name[i];
    }
    os->szOSName[i] = 0;
}

} // namespace

// Prefers ntdll's numbers; without them, GetVersion's low byte is the major and the next byte the
// minor, e.g. 0x23F00206 gives major 6 and minor 2.
void CBaseComponent::BRL_OSVersion() {
    NtVersionFunction resolved = ntVersionNumbers.load();
    if (resolved == nullptr) {
        resolved = reinterpret_cast<NtVersionFunction>(
            GetProcAddress(GetModuleHandleW(u"ntdll.dll"), "RtlGetNtVersionNumbers"));
        ntVersionNumbers.store(resolved);
    }
    if (resolved != nullptr) {
        DWORD major = 0;
        DWORD minor = 0;
        // The build number is not requested.
        resolved(&major, &minor, nullptr);
        osMajor_ = static_cast<int32_t>(major);
        osMinor_ = static_cast<int32_t>(minor);
        return;
    }
    const DWORD version = ::GetVersion();
    osMajor_ = static_cast<int32_t>(version & 0xFF);
    osMinor_ = static_cast<int32_t>((version >> 8) & 0xFF);
}

int CBaseComponent::IsOSSupported() {
    // An empty supported list accepts any system without any version checks.
    if (supportedOS_.empty()) {
        log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Yes (empty)...\r\n");
        return 1;
    }
    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Calling BRL_OSVersion\r\n");
    BRL_OSVersion();
    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: BRL_OSVersion returns: Major: (0x%X) - Minor: (0x%X)\r\n",
              osMajor_, osMinor_);
    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Setting Control Values");
    OSDescription current = {};
    current.nMajor = osMajor_;
    current.nMinor = osMinor_;
    // The service pack is always 0 here, so any entry requiring a service pack above 0 fails.
    current.nServicePack = 0;
    DWORD productType = 0;

    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Calling GetSystemDirectory\r\n");
    const CStr path = kernel32Path();
    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Path and Name: %s\r\n", AnsiText(path.Text()).c_str());
    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: GetSystemDirectory call complete\r\n");
    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Loading Library: kernel32.dll\r\n");
    // Loaded from the system directory so both exports are looked up in that copy; every path
    // after a successful load reaches FreeLibrary.
    const HMODULE kernel32 = LoadLibraryW(path.Text());
    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Loading Library Call for kernel32.dll - complete\r\n");
    if (kernel32 == nullptr) {
        log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: LoadLibrary Call for kernel32.dll - fails\r\n");
        return 0;
    }
    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: LoadLibrary Call for kernel32.dll - succeeds\r\n");
    log_->Log(1, 0, __FILE__, __LINE__,
              "\r\nIsOSSupported: Making call to GetNativeSystemInfo via GetProcAddress in Kernel32.dll\r\n");
    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Making call to GetVersionEx\r\n");
    WORD architecture = 0;
    const bool nt = ntArchitecture(kernel32, &architecture);
    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Setting Control Values");
    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Making call to GetVersionEx complete\r\n");
    if (nt) {
        log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: dwPlatformId is (0x%X) \r\n", VER_PLATFORM_WIN32_NT);
        const char* line = "\r\nIsOSSupported: sysinfo.wProcessorArchitecture: (NULL) DEFAULT\r\n";
        // The loop does not stop at a match, but the architectures in the table are distinct, so
        // at most one entry applies.
        for (const ArchitectureName& entry : kArchitectureNames) {
            if (entry.architecture == architecture) {
                setName(&current, entry.name);
                line = entry.line;
            }
        }
        log_->Log(1, 0, __FILE__, __LINE__, "%s", line);
    } else {
        log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: sysinfo.wProcessorArchitecture (NULL)\r\n");
    }

    // Only majors above 5 query GetProductInfo; otherwise productType stays 0 when it reaches
    // GetCurrentEditionCode.
    if (current.nMajor > 5) {
        log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Retrieving GetProductInfo Address\r\n");
        const auto productInfo = reinterpret_cast<ProductInfoFunction>(GetProcAddress(kernel32, "GetProductInfo"));
        log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: GetProductInfo Address complete\r\n");
        if (productInfo != nullptr) {
            log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: GetProductInfo appears valid\r\n");
            productInfo(static_cast<DWORD>(current.nMajor), static_cast<DWORD>(current.nMinor), 0, 0, &productType);
            log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: GetProductInfo call complete\r\n");
        }
    }
    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: dwEdition is (0x%X)\r\n", productType);
    current.nEdition = GetCurrentEditionCode(productType);
    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Current.nEdition is (0x%X)\r\n", current.nEdition);

    bool match = false;
    // Entries are tried in order, and the first full match ends the loop.
    for (size_t index = 0; index < supportedOS_.size(); ++index) {
        const OSDescription& supported = supportedOS_[index];
        log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: ulIndex is (0x%X)\r\n", static_cast<unsigned>(index));
        // Reset for each entry; the names must match (case ignored) before any version check runs.
        match = false;
        log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: ulIndex - bMatch is %s\r\n", truth(match));
        log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: ulIndex - SupportOS set\r\n");
        if (CStr(supported.szOSName).CompareNoCase(current.szOSName) == 0) {
            match = true;
            log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Check OS Name succeeds - bMatch is %s\r\n",
                      truth(match));
            log_->Log(1, 0, __FILE__, __LINE__,
                      "\r\nIsOSSupported: Check OS Name succeeds - SupportedOS.szOSName is %s\r\n",
                      AnsiText(supported.szOSName).c_str());
            log_->Log(1, 0, __FILE__, __LINE__,
                      "\r\nIsOSSupported: Check OS Name succeeds - CurrentOS.szOSName is %s\r\n",
                      AnsiText(current.szOSName).c_str());
            // A value of -1 is a wildcard for the major, the minor and the service pack.
            if (supported.nMajor == -1 || supported.nMajor == current.nMajor) {
                log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: (loop) else - bMatch is %s\r\n", truth(match));
                if (supported.nMinor != -1 && supported.nMinor != current.nMinor) {
                    match = false;
                    log_->Log(1, 0, __FILE__, __LINE__,
                              "\r\nIsOSSupported: Minor OS Version Check fails - bMatch is %s\r\n", truth(match));
                    log_->Log(1, 0, __FILE__, __LINE__,
                              "\r\nIsOSSupported: Minor OS Version Check fails - SupportedOS.nMinor is (0x%X)\r\n",
                              supported.nMinor);
                    log_->Log(1, 0, __FILE__, __LINE__,
                              "\r\nIsOSSupported: Minor OS Version Check fails - CurrentOS.nMinor is (0x%X)\r\n",
                              current.nMinor);
                }
                // The service pack is a minimum: an entry asking for 2 accepts 2 or higher.
                if (supported.nServicePack != -1 && current.nServicePack < supported.nServicePack) {
                    match = false;
                    log_->Log(1, 0, __FILE__, __LINE__,
                              "\r\nIsOSSupported: Service Pack Check fails - bMatch is %s\r\n", truth(match));
                    log_->Log(1, 0, __FILE__, __LINE__,
                              "\r\nIsOSSupported: Service Pack Check fails - SupportedOS.nServicePack is (0x%X)\r\n",
                              supported.nServicePack);
                    log_->Log(1, 0, __FILE__, __LINE__,
                              "\r\nIsOSSupported: Service Pack Check fails - CurrentOS.nServicePack is (0x%X)\r\n",
                              current.nServicePack);
                }
                // The entry's edition is a mask that must hold every bit of the current one: mask
                // 0x6 accepts 0x2 but rejects 0x1, and a current edition of 0 always passes.
                if ((supported.nEdition & current.nEdition) != current.nEdition) {
                    match = false;
                    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Edition Check fails - bMatch is %s\r\n",
                              truth(match));
                }
            } else {
                // A different major rejects the entry.
                match = false;
                for (int i = 0; i < 3; ++i) {
                    log_->Log(1, 0, __FILE__, __LINE__,
                              "\r\nIsOSSupported: Minor OS Version Check fails - bMatch is %s\r\n", truth(match));
                }
            }
        }
        if (match) {
            log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Breaking out of loop - bMatch is %s\r\n",
                      truth(match));
            break;
        }
    }
    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: FreeLibrary Call for Kernel32.dll\r\n");
    FreeLibrary(kernel32);
    log_->Log(1, 0, __FILE__, __LINE__, "\r\nIsOSSupported: Leaving IsOSSupported - bMatch is %s\r\n", truth(match));
    return match ? 1 : 0;
}

// Returns 1 for IA64, AMD64 and IA32_ON_WIN64, and 0 for Intel, unknown architectures, non-NT
// systems or a failed load.
int CBaseComponent::GetOSBitness() {
    const HMODULE kernel32 = LoadLibraryW(kernel32Path().Text());
    if (kernel32 == nullptr) {
        return 0;
    }
    // Preset because ntArchitecture leaves the value unchanged on non-NT systems.
    WORD architecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
    int bits64 = 0;
    if (ntArchitecture(kernel32, &architecture)) {
        switch (architecture) {
        case PROCESSOR_ARCHITECTURE_INTEL:
            log_->Log(1, 0, __FILE__, __LINE__, "    - Operating system is not 64-bit but 32-bit.\r\n");
            break;
        case PROCESSOR_ARCHITECTURE_IA64:
            log_->Log(1, 0, __FILE__, __LINE__, "    - Operating system is 64-bit IA-64 based.\r\n");
            bits64 = 1;
            break;
        case PROCESSOR_ARCHITECTURE_AMD64:
            log_->Log(1, 0, __FILE__, __LINE__, "    - Operating system is 64-bit x64 based.\r\n");
            bits64 = 1;
            break;
        case PROCESSOR_ARCHITECTURE_IA32_ON_WIN64:
            log_->Log(1, 0, __FILE__, __LINE__, "    - Operating system is 64-bit SysWOW64 based .\r\n");
            bits64 = 1;
            break;
        default:
            break;
        }
    }
    FreeLibrary(kernel32);
    return bits64;
}

// Missing the ServerCore value sets *level to -1 and returns 0; otherwise *level is the value and
// the result is 1. level must not be null.
int CBaseComponent::GetRegOSEdition(int32_t* level) {
    CRegistryKey key(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Server\\ServerLevels");
    DWORD serverCore = 0;
    if (key.ReadDword(u"ServerCore", &serverCore) == 0) {
        log_->Log(1, 0, __FILE__, __LINE__, "GetRegOSEdition: NO Registry Key for ServerCore...NANO...Not Supported\r\n");
        *level = -1;
        return 0;
    }
    log_->Log(1, 0, __FILE__, __LINE__, "GetRegOSEdition: ServerCore Key detected...\r\n");
    *level = static_cast<int32_t>(serverCore);
    log_->Log(1, 0, __FILE__, __LINE__, "GetRegOSEdition: Registry key ServerCore is: [%X]\r\n", serverCore);
    return 1;
}
