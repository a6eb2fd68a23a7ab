/*
 * Keeps one module handle in an atomic so any thread can set or read it. GetModuleDirectory cuts
 * that module's file path at its last backslash.
 */
#include "Source/basecomp/ModuleDirectory.h"

#include <algorithm>
#include <atomic>
#include <string_view>

namespace {

std::atomic<HMODULE> storedModule{nullptr};

constexpr DWORD kPathChars = 260;

} // namespace

void SetModuleInstance(HMODULE module)
{
    storedModule = module;
}

int GetModuleDirectory(WCHAR* buffer, DWORD size)
{
    WCHAR path[kPathChars] = {};
    const DWORD length = GetModuleFileNameW(storedModule.load(), path, kPathChars);
    // Clamped because a path that does not fit returns kPathChars; a path with no backslash gives
    // an empty folder.
    std::u16string_view directory(path, std::min(length, kPathChars - 1));
    const size_t separator = directory.rfind(u'\\');
    directory = directory.substr(0, separator == std::u16string_view::npos ? 0 : separator);
    if (buffer != nullptr && size > 0) {
        const size_t copied = std::min<size_t>(directory.size(), size - 1);
        directory.copy(buffer, copied);
        buffer[copied] = 0;
    }
    return 1;
}
