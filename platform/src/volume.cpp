// Volume enumeration and mount paths over the simulated machine's volumes.
#include "platform/volume.h"

#include <algorithm>
#include <cstring>

#include "file_objects.h"
#include "platform/error.h"
#include "platform/thread.h"
#include "sim/volumes.h"
#include "text.h"

using plat::detail::FindObject;
using plat::detail::Object;
using plat::detail::ObjectRef;
using plat::detail::Scheduler;

namespace {

// A description's UTF-8 text in the ANSI code page.
std::string ansi(const std::string& text) { return plat::detail::utf16ToAnsi(plat::detail::utf8ToUtf16(text)); }

// Copies the find's next volume name out; the find stays on it when the
// buffer is too small.
BOOL nextVolume(FindObject* find, LPSTR volumeName, DWORD length) {
    // `next` advances only after a successful copy, so a call that fails for a short buffer can be
    // retried with a larger one and returns the same name; past the last entry every call fails
    // with ERROR_NO_MORE_FILES.
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    const std::string name = plat::detail::utf16ToAnsi(find->entries[find->next].cFileName);
    // The NUL counts: a 10-byte ANSI name needs a length of at least 11. A null buffer fails
    // whatever the length.
    if (volumeName == nullptr || length < name.size() + 1) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    std::memcpy(volumeName, name.c_str(), name.size() + 1);
    ++find->next;
    return TRUE;
}

} // namespace

// A volume search is a find handle whose entries carry the volume names.
HANDLE FindFirstVolumeA(LPSTR volumeName, DWORD length) {
    plat::detail::noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return INVALID_HANDLE_VALUE;
    }
    auto* find = new FindObject;
    for (const sim::Volume& volume : sim::volumes(*sim::currentMachine())) {
        WIN32_FIND_DATAW entry{};
        const std::u16string name = plat::detail::utf8ToUtf16(volume.name);
        // At most MAX_PATH - 1 units are copied into the zeroed entry, so cFileName always keeps a
        // terminator.
        std::copy_n(name.begin(), std::min<size_t>(name.size(), MAX_PATH - 1), entry.cFileName);
        find->entries.push_back(entry);
    }
    // With no volumes, or a first name that does not fit, the find is deleted and no handle is
    // issued; the last error is the one nextVolume set.
    if (!nextVolume(find, volumeName, length)) {
        delete find;
        return INVALID_HANDLE_VALUE;
    }
    Scheduler& s = Scheduler::instance();
    Scheduler::Lock lock(s.mutex());
    return s.addHandle(find);
}

BOOL FindNextVolumeA(HANDLE handle, LPSTR volumeName, DWORD length) {
    plat::detail::noteCall(__func__);
    // Only a handle of the Find kind is accepted.
    ObjectRef ref(handle, Object::Kind::Find);
    if (!ref) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The scheduler's mutex serialises the cursor's advance with other users of the handle.
    Scheduler::Lock lock(Scheduler::instance().mutex());
    return nextVolume(ref.as<FindObject>(), volumeName, length);
}

BOOL FindVolumeClose(HANDLE handle) {
    {
        // The reference lives in its own block so it is out of scope before CloseHandle runs on
        // the handle.
        ObjectRef ref(handle, Object::Kind::Find);
        if (!ref) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    return CloseHandle(handle);
}

BOOL GetVolumePathNamesForVolumeNameA(LPCSTR volumeName, LPSTR volumePathNames, DWORD length, PDWORD returnLength) {
    plat::detail::noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return FALSE;
    }
    // A null buffer is allowed only with length 0, letting a caller ask for the size through
    // returnLength.
    if (volumeName == nullptr || (volumePathNames == nullptr && length > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string wanted = plat::detail::ansiToUtf16(volumeName);
    for (const sim::Volume& volume : sim::volumes(*sim::currentMachine())) {
        if (!plat::detail::equalsIgnoringCase(plat::detail::utf8ToUtf16(volume.name), wanted)) {
            continue;
        }
        // Each path and its NUL, then one more NUL.
        std::string names;
        for (const std::string& path : volume.paths) {
            names += ansi(path);
            names += '\0';
        }
        // Paths "C:\" and "D:\mnt\" give 4 + 8 + 1 = 13 bytes; a volume with no paths gives one
        // NUL.
        names += '\0';
        // Written before the length check, so a call with too small a buffer still learns the size
        // it needs.
        if (returnLength != nullptr) {
            *returnLength = static_cast<DWORD>(names.size());
        }
        if (length < names.size()) {
            SetLastError(ERROR_MORE_DATA);
            return FALSE;
        }
        std::memcpy(volumePathNames, names.data(), names.size());
        return TRUE;
    }
    // No volume has the name, compared ignoring case.
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
}
