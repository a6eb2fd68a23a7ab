/*
 * Implements directory searches over host folders. FindFirstFileW splits the pattern into a folder
 * and a name, maps the folder to a host path, reads the directory and keeps the entries whose
 * names match the wildcard. It snapshots each one into a FindObject that is registered as a handle
 * with the Scheduler. FindNextFileW hands those snapshots out in order under the scheduler mutex,
 * so changes to the folder after the first call are not seen. The ANSI variants convert through
 * the wide ones.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "file_objects.h"
#include "path_mapping.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "text.h"

using plat::detail::FindObject;
using plat::detail::Object;
using plat::detail::ObjectRef;
using plat::detail::Scheduler;

namespace {

// Wildcard match ignoring case: '*' any run, '?' one character.
bool matches(std::u16string_view pattern, std::u16string_view name) {
    // Both all-matching patterns skip the scan, so "*.*" also matches names that have no dot.
    if (pattern == u"*" || pattern == u"*.*") {
        return true;
    }
    size_t p = 0;
    size_t n = 0;
    // starP remembers the last '*' seen and starN the name position it began at, so a failed match
    // can backtrack there.
    size_t starP = std::u16string_view::npos;
    size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == u'?' || plat::detail::upperChar(pattern[p]) == plat::detail::upperChar(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            // Backtracking lets the last '*' absorb one more name character. For "a*c" against
            // "abc", the 'c' first fails on 'b', then the star takes 'b' and 'c' matches 'c'.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match the empty rest of the name.
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

bool fill(const std::string& host, const std::u16string& name, WIN32_FIND_DATAW* data) {
    struct stat st;
    // Names of MAX_PATH characters or more are refused, so cFileName always keeps a zero
    // terminator from the memset.
    if (::stat(host.c_str(), &st) != 0 || name.size() >= MAX_PATH) {
        return false;
    }
    std::memset(data, 0, sizeof *data);
    // Only two attributes are produced: directory for folders and archive for everything else.
    data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!S_ISDIR(st.st_mode)) {
        // Folders report size zero, and files split st_size into the high and low halves.
        const auto size = static_cast<uint64_t>(st.st_size);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size);
    }
    data->ftCreationTime = plat::detail::toFileTime(st.st_ctim);
    data->ftLastAccessTime = plat::detail::toFileTime(st.st_atim);
    data->ftLastWriteTime = plat::detail::toFileTime(st.st_mtim);
    // No terminator is copied because the buffer is already zeroed.
    std::copy(name.begin(), name.end(), data->cFileName);
    return true;
}

void toAnsi(const WIN32_FIND_DATAW& w, WIN32_FIND_DATAA* a) {
    std::memset(a, 0, sizeof *a);
    a->dwFileAttributes = w.dwFileAttributes;
    a->ftCreationTime = w.ftCreationTime;
    a->ftLastAccessTime = w.ftLastAccessTime;
    a->ftLastWriteTime = w.ftLastWriteTime;
    a->nFileSizeHigh = w.nFileSizeHigh;
    a->nFileSizeLow = w.nFileSizeLow;
    const std::string name = plat::detail::utf16ToAnsi(w.cFileName);
    // At most MAX_PATH - 1 bytes are copied, so the zeroed last byte terminates the name. A longer
    // converted name is cut.
    std::memcpy(a->cFileName, name.c_str(), std::min<size_t>(name.size(), MAX_PATH - 1));
}

} // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
    plat::detail::noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return INVALID_HANDLE_VALUE;
    }
    if (pattern == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string text(pattern);
    // Forward slashes are treated as separators by rewriting them as backslashes.
    std::replace(text.begin(), text.end(), u'/', u'\\');
    const size_t slash = text.rfind(u'\\');
    // A drive prefix such as "C:*.txt" splits after the colon when there is no backslash.
    // "C:\dir\*.txt" splits at the last backslash into "C:\dir\" and "*.txt", and a bare "*.txt"
    // searches ".".
    const size_t colon = text.size() >= 2 && text[1] == u':' ? 1 : std::u16string::npos;
    const size_t split = slash != std::u16string::npos ? slash : colon;
    std::u16string folder = split == std::u16string::npos ? u"." : text.substr(0, split + 1);
    const std::u16string name = split == std::u16string::npos ? text : text.substr(split + 1);
    // A pattern that ends in a separator leaves no name to match.
    if (name.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const plat::detail::MappedPath mapped = plat::detail::mapPath(folder);
    if (mapped.error != ERROR_SUCCESS) {
        SetLastError(mapped.error);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // The folder must map, exist and be a directory, or the search fails with
    // ERROR_PATH_NOT_FOUND.
    if (!mapped.exists || ::stat(mapped.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Freed here only when nothing matches; otherwise the object is passed to addHandle.
    auto* find = new FindObject;
    std::vector<std::pair<std::u16string, std::u16string>> names;  // upper-cased, as stored
    // A folder that cannot be opened adds no names, and only the dot entries may then be found.
    if (DIR* dir = ::opendir(mapped.host.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
                continue;
            }
            // Host entry names are read as UTF-8.
            std::u16string stored = plat::detail::utf8ToUtf16(entry->d_name);
            if (matches(name, stored)) {
                names.emplace_back(plat::detail::upper(stored), std::move(stored));
            }
        }
        ::closedir(dir);
    }
    // Pairs sort by the upper-cased key first and then by the stored name, so names differing only
    // in case keep a fixed order.
    std::sort(names.begin(), names.end());
    // As NTFS lists a folder: ".", "..", then the entries by upper-cased name.
    for (const char16_t* dots : {u".", u".."}) {
        WIN32_FIND_DATAW entry;
        // The dot entries appear only when the pattern matches them. "*" matches both, while
        // "*.txt" matches neither.
        if (matches(name, dots) && fill(mapped.host, dots, &entry)) {
            find->entries.push_back(entry);
        }
    }
    for (const auto& [key, stored] : names) {
        WIN32_FIND_DATAW entry;
        // Each entry is stated again by its host path, and one that vanished since readdir, or
        // whose name is too long, is left out.
        if (fill(mapped.host + "/" + plat::detail::utf16ToUtf8(stored), stored, &entry)) {
            find->entries.push_back(entry);
        }
    }
    if (find->entries.empty()) {
        delete find;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = find->entries[0];
    // The first entry is returned by this call, so the search resumes at index 1.
    find->next = 1;
    Scheduler& s = Scheduler::instance();
    // The scheduler mutex is held while the new object is registered.
    Scheduler::Lock lock(s.mutex());
    return s.addHandle(find);
}

BOOL FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* data) {
    plat::detail::noteCall(__func__);
    // The reference resolves the handle only when it names a search object.
    ObjectRef ref(handle, Object::Kind::Find);
    if (!ref || data == nullptr) {
        // A bad handle takes precedence, and a valid handle with a null buffer is reported as an
        // invalid parameter.
        SetLastError(ref ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The lock guards the shared next index while an entry is taken.
    Scheduler::Lock lock(Scheduler::instance().mutex());
    FindObject* find = ref.as<FindObject>();
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = find->entries[find->next++];
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    {
        // The reference lives only inside this block, so it is released before CloseHandle runs.
        ObjectRef ref(handle, Object::Kind::Find);
        if (!ref) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    return CloseHandle(handle);
}

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
    if (pattern == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    WIN32_FIND_DATAW wide;
    const std::u16string widePattern = plat::detail::ansiToUtf16(pattern);
    HANDLE handle = FindFirstFileW(widePattern.c_str(), &wide);
    if (handle != INVALID_HANDLE_VALUE) {
        // The wide result is converted only on success, and the ANSI buffer is left untouched on
        // failure.
        toAnsi(wide, data);
    }
    return handle;
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data) {
    WIN32_FIND_DATAW wide;
    // A null buffer fails before the handle is looked at.
    if (data == nullptr || !FindNextFileW(handle, &wide)) {
        return FALSE;
    }
    toAnsi(wide, data);
    return TRUE;
}
