/*
 * Implements the run-time library's wide file calls and plat::fopen on the host, turning Windows
 * paths into host paths and reporting failures through errno instead of the last error. Both open
 * calls go through openStream. It checks that the thread may do I/O and cuts the mode down to its
 * host letters. It sends the NUL device to /dev/null, refuses folders and checks the shared
 * share-mode table under its lock before the host fopen. _wremove and _wmkdir call DeleteFileW and
 * CreateDirectoryW and turn their last error into errno.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "path_mapping.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/thread.h"
#include "scheduler.h"
#include "share_modes.h"
#include "sim/faults.h"
#include "text.h"

namespace {

// An invalid name becomes EINVAL; every other mapping failure becomes ENOENT.
int errnoFor(const plat::detail::MappedPath& mapped) {
    return mapped.error == ERROR_INVALID_NAME ? EINVAL : ENOENT;
}

// The run-time library's mode text without the Windows-only parts
// ("t", "N", "S", "R", "T", "D", ",ccs=...").
bool hostMode(std::u16string_view mode, std::string* out) {
    out->clear();
    if (mode.empty() || (mode[0] != u'r' && mode[0] != u'w' && mode[0] != u'a')) {
        return false;
    }
    // Example: u"rt+,ccs=UTF-8" gives "r+": the t is dropped, the plus kept, and the scan stops at
    // the comma.
    for (char16_t c : mode) {
        if (c == u',') {
            break;
        }
        if (c == u'r' || c == u'w' || c == u'a' || c == u'+' || c == u'b') {
            out->push_back(static_cast<char>(c));
        } else if (c != u't' && c != u'N' && c != u'S' && c != u'R' && c != u'T' && c != u'D' && c != u' ') {
            return false;
        }
    }
    return true;
}

FILE* openStream(const plat::detail::MappedPath& mapped, std::u16string_view mode) {
    if (!plat::mayPerformIo()) {
        errno = EINTR;
        return nullptr;
    }
    std::string hostModeText;
    if (!hostMode(mode, &hostModeText)) {
        errno = EINVAL;
        return nullptr;
    }
    // The NUL device is tested before the mapping error and the share check, so it opens even when
    // mapped.error is set.
    if (mapped.device == u"NUL") {
        return ::fopen("/dev/null", hostModeText.c_str());
    }
    if (mapped.error != ERROR_SUCCESS) {
        errno = errnoFor(mapped);
        return nullptr;
    }
    struct stat st;
    // A missing path skips the folder test and reaches fopen, where the mode decides whether it is
    // created.
    if (mapped.exists && ::stat(mapped.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EACCES;  // a folder is not a file stream
        return nullptr;
    }
    // The run-time library shares reading and writing: an open that denies
    // either keeps the stream out. The stream itself holds no entry.
    const bool update = hostModeText.find('+') != std::string::npos;
    // Example: "a" asks for GENERIC_WRITE only, "r" for GENERIC_READ, and "r+", "w+" or "a+" for
    // both.
    const DWORD access = hostModeText[0] == 'r' ? (update ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ)
                                                : (update ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE);
    // shareLock stays held through the host fopen below, so the check and the open happen under
    // the same lock.
    auto shareLock = plat::detail::lockShareModes();
    if (!plat::detail::shareAllows(mapped.host, access, FILE_SHARE_READ | FILE_SHARE_WRITE)) {
        errno = EACCES;
        return nullptr;
    }
    return sim::faultableStream(::fopen(mapped.host.c_str(), hostModeText.c_str()),
                                plat::detail::utf16ToUtf8(mapped.windows), hostModeText.c_str());
}

} // namespace

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
    plat::detail::noteCall(__func__);
    if (path == nullptr || mode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    return openStream(plat::detail::mapPath(path), mode);
}

int _wremove(const WCHAR* path) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (DeleteFileW(path)) {
        return 0;
    }
    // Any failure other than access denied, including a bad path, is reported as ENOENT.
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return -1;
}

int _wmkdir(const WCHAR* path) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (CreateDirectoryW(path, nullptr)) {
        return 0;
    }
    // Only an existing entry gives EEXIST; every other failure, access denied included, becomes
    // ENOENT.
    errno = GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : ENOENT;
    return -1;
}

int _waccess(const WCHAR* path, int mode) {
    plat::detail::noteCall(__func__);
    // mode may combine only 2 (write) and 4 (read); 0 tests existence alone, and 1 or any higher
    // bit gives EINVAL.
    if (path == nullptr || (mode & ~6) != 0) {
        errno = EINVAL;
        return -1;
    }
    if (!plat::mayPerformIo()) {
        errno = EINTR;
        return -1;
    }
    const plat::detail::MappedPath mapped = plat::detail::mapPath(path);
    if (mapped.error != ERROR_SUCCESS || !mapped.exists) {
        errno = ENOENT;
        return -1;
    }
    int hostMode = F_OK;
    if (mode & 2) {
        hostMode |= W_OK;
    }
    if (mode & 4) {
        hostMode |= R_OK;
    }
    return ::access(mapped.host.c_str(), hostMode) == 0 ? 0 : (errno = EACCES, -1);
}

namespace plat {

FILE* fopen(const char* path, const char* mode) {
    detail::noteCall(__func__);
    if (path == nullptr || mode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    return openStream(detail::mapAnsiPath(path), detail::ansiToUtf16(mode));
}

std::string toHostPath(const std::u16string& windowsPath) {
    const detail::MappedPath mapped = detail::mapPath(windowsPath);
    if (mapped.error != ERROR_SUCCESS) {
        // An empty string is the only failure signal, with the mapping error left as the last
        // error.
        SetLastError(mapped.error);
        return {};
    }
    return mapped.host;
}

std::u16string toWindowsPath(const std::string& hostPath) { return detail::hostToWindows(hostPath); }

} // namespace plat
