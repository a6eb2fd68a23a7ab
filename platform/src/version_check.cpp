/*
 * Implements VerSetConditionMask and VerifyVersionInfo against the OS identity of the current
 * simulated machine. A condition mask holds one 3-bit condition per type bit. verify tests the
 * combined version number first, then the build, platform, product type and suite. It fails with
 * ERROR_OLD_WIN_VERSION at the first test not met.
 */
#include <cstdint>

#include "platform/error.h"
#include "platform/system_info.h"
#include "sim/machine.h"

namespace {

// The 3-bit field of a type in a condition mask (types are single bits).
int fieldOf(DWORD type) {
    // Index of the highest set bit. 0x20 gives 5, whose field is bits 15 to 17; 0 and 1 both give
    // 0.
    int index = 0;
    while (type > 1) {
        type >>= 1;
        ++index;
    }
    return index;
}

BYTE conditionOf(ULONGLONG mask, DWORD type) { return static_cast<BYTE>((mask >> (fieldOf(type) * 3)) & 7); }

bool compare(uint64_t actual, uint64_t wanted, BYTE condition) {
    switch (condition) {
    case VER_EQUAL:
        return actual == wanted;
    case VER_GREATER:
        return actual > wanted;
    case VER_GREATER_EQUAL:
        return actual >= wanted;
    case VER_LESS:
        return actual < wanted;
    case VER_LESS_EQUAL:
        return actual <= wanted;
    // Any other condition, including 0, fails the test.
    default:
        return false;
    }
}

// Both info structs share field names, so one template serves the A and W calls. Zero type or
// condition masks are rejected before anything is compared.
template <class Info>
BOOL verify(const Info* info, DWORD typeMask, ULONGLONG conditionMask) {
    if (info == nullptr || typeMask == 0 || conditionMask == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const sim::OsIdentity& os = sim::currentMachine()->os;
    bool met = true;
    // Major, minor, service pack major and minor form one number.
    const DWORD versionTypes[] = {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR, VER_SERVICEPACKMINOR};
    const uint64_t actualParts[] = {os.major, os.minor, os.servicePackMajor, os.servicePackMinor};
    const uint64_t wantedParts[] = {info->dwMajorVersion, info->dwMinorVersion, info->wServicePackMajor,
                                    info->wServicePackMinor};
    uint64_t actual = 0;
    uint64_t wanted = 0;
    BYTE condition = 0;
    // Included parts are packed 16 bits each, in order, and the first nonzero condition among them
    // is used for the whole number. Testing 6.1 SP1 against 6.0 SP0 on major, minor and service
    // pack major compares 0x600010001 with 0x600000000.
    for (int i = 0; i < 4; ++i) {
        if ((typeMask & versionTypes[i]) == 0) {
            continue;
        }
        if (condition == 0) {
            condition = conditionOf(conditionMask, versionTypes[i]);
        }
        actual = (actual << 16) | (actualParts[i] & 0xFFFF);
        wanted = (wanted << 16) | (wantedParts[i] & 0xFFFF);
    }
    // If no included part has a condition, the version parts are not tested.
    if (condition != 0) {
        met = compare(actual, wanted, condition);
    }
    if (met && (typeMask & VER_BUILDNUMBER) != 0) {
        met = compare(os.build, info->dwBuildNumber, conditionOf(conditionMask, VER_BUILDNUMBER));
    }
    if (met && (typeMask & VER_PLATFORMID) != 0) {
        // The platform is always reported as VER_PLATFORM_WIN32_NT.
        met = compare(VER_PLATFORM_WIN32_NT, info->dwPlatformId, conditionOf(conditionMask, VER_PLATFORMID));
    }
    if (met && (typeMask & VER_PRODUCT_TYPE) != 0) {
        met = compare(os.productType, info->wProductType, conditionOf(conditionMask, VER_PRODUCT_TYPE));
    }
    if (met && (typeMask & VER_SUITENAME) != 0) {
        const BYTE c = conditionOf(conditionMask, VER_SUITENAME);
        // VER_OR passes when any wanted suite bit is present; every other condition needs all of
        // them.
        met = c == VER_OR ? (os.suiteMask & info->wSuiteMask) != 0
                          : (os.suiteMask & info->wSuiteMask) == info->wSuiteMask;
    }
    if (!met) {
        SetLastError(ERROR_OLD_WIN_VERSION);
        return FALSE;
    }
    return TRUE;
}

} // namespace

ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition) {
    // A zero type or condition leaves the mask unchanged.
    if (typeMask == 0 || condition == 0) {
        return conditionMask;
    }
    // Each set type bit from 1 up to VER_PRODUCT_TYPE gets its field overwritten with the low 3
    // bits of condition. For example, VerSetConditionMask(0, 0x2, 3) gives 3 << 3 = 0x18.
    for (DWORD bit = 1; bit <= VER_PRODUCT_TYPE; bit <<= 1) {
        if ((typeMask & bit) != 0) {
            const int shift = fieldOf(bit) * 3;
            conditionMask = (conditionMask & ~(ULONGLONG{7} << shift)) | (ULONGLONG{condition & 7u} << shift);
        }
    }
    return conditionMask;
}

BOOL VerifyVersionInfoA(OSVERSIONINFOEXA* info, DWORD typeMask, ULONGLONG conditionMask) {
    return verify(info, typeMask, conditionMask);
}

BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask, ULONGLONG conditionMask) {
    return verify(info, typeMask, conditionMask);
}
