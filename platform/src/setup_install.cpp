/*
 * Runs the registry part of an INF install section and refuses requests it cannot carry out. After
 * the section is confirmed to exist, a file-copy request, device arguments, or any flagged
 * directive from kUnsupported that the section actually contains fails with ERROR_NOT_SUPPORTED.
 * Only after those checks are the registry lines applied relative to relativeKeyRoot.
 */
#include "platform/setup_install.h"

#include "inf_registry.h"
#include "platform/error.h"
#include "scheduler.h"

using plat::detail::noteCall;

namespace {

// The directives of the parts the stand-in does not install, by flag.
struct Directive {
    UINT flag;
    const char16_t* key;
};

// SPINST_INI2REG covers two directive names, so it appears twice.
constexpr Directive kUnsupported[] = {
    {SPINST_INIFILES, u"UpdateInis"},     {SPINST_INI2REG, u"UpdateIniFields"}, {SPINST_INI2REG, u"Ini2Reg"},
    {SPINST_LOGCONFIG, u"LogConfig"},     {SPINST_PROFILEITEMS, u"ProfileItems"}, {SPINST_BITREG, u"BitReg"},
    {SPINST_REGSVR, u"RegisterDlls"},     {SPINST_UNREGSVR, u"UnregisterDlls"},
};

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

} // namespace

BOOL SetupInstallFromInfSectionW(HWND, HINF inf, PCWSTR section, UINT flags, HKEY relativeKeyRoot, PCWSTR, UINT,
                                 PSP_FILE_CALLBACK_W, PVOID, HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData) {
    noteCall(__func__);
    INFCONTEXT context{};
    // An empty section counts as present. Only a missing section or an invalid handle stops here,
    // and its error is kept.
    if (!SetupFindFirstLineW(inf, section, nullptr, &context) && GetLastError() != ERROR_LINE_NOT_FOUND) {
        return FALSE;
    }
    if ((flags & SPINST_FILES) != 0 || deviceInfoSet != nullptr || deviceInfoData != nullptr) {
        return fail(ERROR_NOT_SUPPORTED);
    }
    for (const Directive& directive : kUnsupported) {
        // A flag is accepted silently when the section has no line for its directive.
        if ((flags & directive.flag) != 0 && SetupFindFirstLineW(inf, section, directive.key, &context)) {
            return fail(ERROR_NOT_SUPPORTED);
        }
    }
    if ((flags & SPINST_REGISTRY) != 0) {
        const DWORD error = plat::detail::installRegistryLines(inf, section, relativeKeyRoot);
        if (error != ERROR_SUCCESS) {
            return fail(error);
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
