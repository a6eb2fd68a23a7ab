// The system modules every simulated machine provides.
#include "system_modules.h"

#include <mutex>

#include "platform/newdev.h"
#include "platform/system_info.h"
#include "sim/modules.h"

namespace plat::detail {
namespace {

// Casts any function pointer to one common type for the module tables; a caller must cast it back
// to the function's real type before calling it.
template <class F>
void (*proc(F* function))() {
    return reinterpret_cast<void (*)()>(function);
}

} // namespace

void registerSystemModules() {
    static std::once_flag once;
    // call_once makes repeated or concurrent calls register the modules only once.
    std::call_once(once, [] {
        // Each module maps export names to functions; the static_casts pick the OSVERSIONINFOW and
        // OSVERSIONINFOA overloads of GetVersionExW and GetVersionExA, and VerSetConditionMask is
        // exported by both kernel32 and ntdll.
        sim::registerModule("kernel32.dll",
                            {{"GetNativeSystemInfo", proc(&GetNativeSystemInfo)},
                             {"GetSystemInfo", proc(&GetSystemInfo)},
                             {"GetProductInfo", proc(&GetProductInfo)},
                             {"GetVersion", proc(&GetVersion)},
                             {"GetVersionExW", proc(static_cast<BOOL (*)(OSVERSIONINFOW*)>(&GetVersionExW))},
                             {"GetVersionExA", proc(static_cast<BOOL (*)(OSVERSIONINFOA*)>(&GetVersionExA))},
                             {"VerifyVersionInfoA", proc(&VerifyVersionInfoA)},
                             {"VerifyVersionInfoW", proc(&VerifyVersionInfoW)},
                             {"VerSetConditionMask", proc(&VerSetConditionMask)}});
        sim::registerModule("ntdll.dll", {{"RtlGetNtVersionNumbers", proc(&RtlGetNtVersionNumbers)},
                                          {"VerSetConditionMask", proc(&VerSetConditionMask)}});
        sim::registerModule("newdev.dll",
                            {{"UpdateDriverForPlugAndPlayDevicesW", proc(&UpdateDriverForPlugAndPlayDevicesW)}});
    });
}

} // namespace plat::detail
