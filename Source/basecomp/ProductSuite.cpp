/*
 * Answers two questions about the running Windows system. IsProductSuiteInstalled reads the
 * ProductSuite multi-string below the ProductOptions key and hands it to listsName, which compares
 * each text in it exactly against the name. IsTerminalServerSuite looks up VerSetConditionMask and
 * VerifyVersionInfoA at run time and asks whether the suite bit kSuiteTerminal is reported.
 */
#include "Source/basecomp/ProductSuite.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/module.h"
#include "platform/registry_values.h"
#include "platform/system_info.h"

namespace {

constexpr WORD kSuiteTerminal = 0x0010;

using VerSetConditionMaskFunction = ULONGLONG (*)(ULONGLONG, DWORD, BYTE);
using VerifyVersionInfoAFunction = BOOL (*)(OSVERSIONINFOEXA*, DWORD, ULONGLONG);

// Whether the multi-string lists the name; the walk never leaves the data.
bool listsName(const std::vector<char>& data, const char* name)
{
    // Walks one text at a time. For "ab\0c\0\0" the first pass compares "ab" (start 0, end 2) and
    // the second "c" (start 3, end 4). The loop ends at the empty text at 5, or at the end of the
    // data.
    size_t start = 0;
    while (start < data.size() && data[start] != '\0') {
        const size_t end = std::find(data.begin() + static_cast<std::ptrdiff_t>(start), data.end(), '\0') - data.begin();
        if (std::string_view(data.data() + start, end - start) == name) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

int IsProductSuiteInstalled(const char* suiteName)
{
    if (suiteName == nullptr) {
        return 0;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\ProductOptions", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS) {
        return 0;
    }
    int found = 0;
    DWORD type = 0;
    DWORD size = 0;
    // The first query only asks for the size. A failure or a zero size leaves the answer at 0.
    if (RegQueryValueExA(key, "ProductSuite", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        std::vector<char> data(size, '\0');
        if (RegQueryValueExA(key, "ProductSuite", nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) ==
                ERROR_SUCCESS &&
            type == REG_MULTI_SZ) {
            // The second query may report fewer bytes than the first, so the walk is kept to what
            // was written.
            data.resize(size);
            found = listsName(data, suiteName) ? 1 : 0;
        }
    }
    RegCloseKey(key);
    return found;
}

int IsTerminalServerSuite()
{
    const DWORD version = GetVersion();
    // A set high bit, or a major version (the low byte) of 4 or less, answers 0 without the
    // version check.
    if ((version & 0x80000000u) != 0 || LOBYTE(version) <= 4) {
        return 0;
    }
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
    if (ntdll == nullptr || kernel == nullptr) {
        return 0;
    }
    // Both functions are found by name in modules already loaded, so the check runs only where
    // both exist.
    auto setConditionMask =
        reinterpret_cast<VerSetConditionMaskFunction>(GetProcAddress(ntdll, "VerSetConditionMask"));
    auto verifyVersionInfo =
        reinterpret_cast<VerifyVersionInfoAFunction>(GetProcAddress(kernel, "VerifyVersionInfoA"));
    if (setConditionMask == nullptr || verifyVersionInfo == nullptr) {
        return 0;
    }
    // VER_AND asks for every bit of wSuiteMask to be present among the system's suites. The answer
    // is VerifyVersionInfoA's own, non-zero on a match.
    const ULONGLONG conditionMask = setConditionMask(0, VER_SUITENAME, VER_AND);
    OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    info.wSuiteMask = kSuiteTerminal;
    return verifyVersionInfo(&info, VER_SUITENAME, conditionMask);
}
