/*
 * Reads the free space of a volume and tests for a plain file through the system's disk and
 * attribute calls.
 */
#include "Source/basecomp/FileChecks.h"

#include <string>

#include "platform/disk_space.h"
#include "platform/file.h"

uint64_t GetDiskFreeBytes(const WCHAR* directory)
{
    std::u16string root;
    if (directory != nullptr) {
        root = directory;
        root += u'\\';
    } else {
        WCHAR system[260] = {};
        GetSystemDirectoryW(system, 260);
        // Only the first three characters of the system directory are kept, so
        // "C:\Windows\system32" gives the root "C:\".
        root.assign(system, std::u16string(system).substr(0, 3).size());
    }
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER totalFree{};
    if (GetDiskFreeSpaceExW(root.c_str(), &available, &total, &totalFree) == 0) {
        // A failed query reports 0, the same as a full volume.
        return 0;
    }
    return available.QuadPart;
}

bool FileExists(const WCHAR* path)
{
    if (path == nullptr) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
