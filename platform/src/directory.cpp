/*
 * Implements the current-directory, full-path, temporary-path and Windows-directory queries. The
 * current directory lives in MachineState and is read or replaced under its mutex.
 * SetCurrentDirectoryW stores a Windows name only after the mapped host path proves to be a
 * folder. Full paths come from normalise through fullPath. The A forms convert to and from the
 * ANSI code page around the wide logic, and copyOut applies the buffer size rules.
 */
#include <sys/stat.h>

#include "machine_state.h"
#include "path_mapping.h"
#include "platform/environment.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/thread.h"
#include "scheduler.h"
#include "text.h"

using plat::detail::copyOut;
using plat::detail::MachineState;

namespace {

std::u16string windowsDirectory() { return plat::detail::utf8ToUtf16(sim::currentMachine()->windowsDirectory); }

// Copies into an 8-bit buffer with the wide function's size rules.
DWORD copyAnsi(const std::u16string& text, LPSTR buffer, DWORD size) {
    return copyOut(plat::detail::utf16ToAnsi(text), buffer, size);
}

} // namespace

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
    MachineState& state = MachineState::instance();
    std::lock_guard<std::mutex> guard(state.mutex());
    return copyOut(state.currentDirectory(), buffer, size);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    MachineState& state = MachineState::instance();
    std::lock_guard<std::mutex> guard(state.mutex());
    return copyAnsi(state.currentDirectory(), buffer, size);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
    plat::detail::noteCall(__func__);
    // The I/O check comes before the null test, so a thread that may not do I/O fails without
    // ERROR_INVALID_PARAMETER.
    if (!plat::mayPerformIo()) {
        return FALSE;
    }
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const plat::detail::MappedPath mapped = plat::detail::mapPath(path);
    if (mapped.error != ERROR_SUCCESS) {
        SetLastError(mapped.error);
        return FALSE;
    }
    struct stat st;
    // A path that maps but is absent, or whose stat fails, counts as not found; an existing
    // non-folder gives ERROR_DIRECTORY.
    if (!mapped.exists || ::stat(mapped.host.c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    // Keep the names as stored on the drive.
    std::u16string current = plat::detail::hostToWindows(mapped.host);
    MachineState& state = MachineState::instance();
    std::lock_guard<std::mutex> guard(state.mutex());
    // When the host path gives no Windows name back, the normalised name from the mapping is
    // stored instead.
    state.currentDirectory() = current.empty() ? mapped.windows : current;
    return TRUE;
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string wide = plat::detail::ansiToUtf16(path);
    return SetCurrentDirectoryW(wide.c_str());
}

namespace {

// The full path as GetFullPathNameW gives it: normalised, with a trailing
// separator kept.
bool fullPath(std::u16string_view path, std::u16string* out) {
    plat::detail::MappedPath mapped = plat::detail::normalise(path);
    if (mapped.objectName) {
        *out = std::u16string(u"\\\\.\\") + mapped.object;
        return true;
    }
    if (mapped.error != ERROR_SUCCESS) {
        SetLastError(mapped.error);
        return false;
    }
    *out = mapped.windows;
    const char16_t last = path.back();
    if ((last == u'\\' || last == u'/') && out->back() != u'\\') {
        *out += u'\\';
    }
    return true;
}

} // namespace

DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
    if (path == nullptr || *path == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string full;
    if (!fullPath(path, &full)) {
        return 0;
    }
    const DWORD result = copyOut(full, buffer, size);
    if (filePart != nullptr) {
        *filePart = nullptr;
        // filePart is set only when result < size and the path does not end in a separator; it
        // points just past the last backslash in the caller's buffer.
        if (result < size && full.back() != u'\\') {
            *filePart = buffer + full.rfind(u'\\') + 1;
        }
    }
    return result;
}

DWORD GetFullPathNameA(LPCSTR path, DWORD size, LPSTR buffer, LPSTR* filePart) {
    if (path == nullptr || *path == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string full;
    if (!fullPath(plat::detail::ansiToUtf16(path), &full)) {
        return 0;
    }
    // The file part is found in the converted text: a character outside the
    // code page may take another number of places there.
    const std::string ansi = plat::detail::utf16ToAnsi(full);
    const DWORD result = copyOut(ansi, buffer, size);
    if (filePart != nullptr) {
        *filePart = nullptr;
        if (result < size && ansi.back() != '\\') {
            *filePart = buffer + ansi.rfind('\\') + 1;
        }
    }
    return result;
}

namespace {

std::u16string tempPath() {
    std::u16string folder;
    // The variable lookups may change the last error; the caller's value is put back after them.
    const DWORD lastError = GetLastError();
    for (const char16_t* name : {u"TMP", u"TEMP", u"USERPROFILE"}) {
        // A copy taken under the environment's lock: another thread may change it.
        WCHAR value[MAX_PATH + 1];
        const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH + 1);
        // An unset variable (length 0) or one longer than MAX_PATH moves on to the next name, in
        // the order TMP, TEMP, USERPROFILE.
        if (length > 0 && length <= MAX_PATH) {
            folder = value;
            break;
        }
    }
    SetLastError(lastError);
    // With no usable variable, or one that fails to normalise, the Windows directory is used; the
    // result always ends in a backslash.
    if (folder.empty() || !fullPath(folder, &folder)) {
        folder = windowsDirectory();
    }
    if (folder.back() != u'\\') {
        folder += u'\\';
    }
    return folder;
}

} // namespace

DWORD GetTempPathW(DWORD size, LPWSTR buffer) { return copyOut(tempPath(), buffer, size); }

DWORD GetTempPathA(DWORD size, LPSTR buffer) { return copyAnsi(tempPath(), buffer, size); }

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) { return copyOut(windowsDirectory(), buffer, size); }

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) { return copyAnsi(windowsDirectory(), buffer, size); }

// The system directory is the Windows directory with \System32 appended.
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
    return copyOut(windowsDirectory() + u"\\System32", buffer, size);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) { return copyAnsi(windowsDirectory() + u"\\System32", buffer, size); }
