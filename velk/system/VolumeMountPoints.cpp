/*
 * Keeps a process-wide map from disk number to the starts of the volume extents on that disk, each
 * with its volume's mount paths, and uses it to label partition records. On first need,
 * AttachMountPoints fills the map by walking every volume: ReadMountPaths gets the mount paths and
 * CacheVolumeExtents reads the disk extents through a device-control request. AssignMountPoints
 * then matches each record against its disk's starts. The map stays filled until clear() empties
 * it.
 */
#include "velk/system/VolumeMountPoints.h"

#include "velk/system/DeviceControl.h"
#include "velk/system/NodeHandle.h"

#include "platform/disk_ioctl.h"
#include "platform/error.h"
#include "platform/volume.h"

#include <cstring>
#include <vector>

namespace Core::SysMod {

namespace {

constexpr DWORD VolumeNameCharacters = 1024;
constexpr DWORD MountPathBytes = 1024;
constexpr DWORD ExtentsFirstSize = sizeof(VOLUME_DISK_EXTENTS);
constexpr DWORD ExtentsHeaderSize = offsetof(VOLUME_DISK_EXTENTS, Extents);
constexpr std::size_t ExtentRoom = 28;
constexpr DWORD ExtentsMaximumCount = 65536;
// Shifting a byte offset right by 9 divides it by 512; for example, 1048576 becomes 2048.
constexpr int SectorShift = 9;

// The volume's mount paths joined by ","; empty when it has none or they
// cannot be read.
std::string ReadMountPaths(const char* volumeName)
{
    // The first try uses a fixed buffer. On ERROR_MORE_DATA, the size reported in needed is used
    // for exactly one retry.
    std::vector<char> paths(MountPathBytes, 0);
    DWORD needed = 0;
    BOOL ok = GetVolumePathNamesForVolumeNameA(volumeName, paths.data(), MountPathBytes, &needed);
    if (!ok && GetLastError() == ERROR_MORE_DATA) {
        paths.assign(needed, 0);
        ok = GetVolumePathNamesForVolumeNameA(volumeName, paths.data(), needed, &needed);
    }
    // paths.size() bounds the join, so a list without its closing empty string still stops at the
    // buffer's end.
    return ok ? JoinMountPaths(paths.data(), paths.size()) : std::string();
}

// The extents of an open volume into the cache, under its mount paths.
void CacheVolumeExtents(const NodeHandle& volume, const std::string& mountPaths, VolumeMountPointCache& cache)
{
    // The first request has room for a single extent; a volume with more answers ERROR_MORE_DATA
    // with its extent count in the first DWORD.
    std::vector<uint8_t> reply(ExtentsFirstSize, 0);
    DWORD returned = 0;
    uint32_t status = 0;
    bool ok = DeviceControl(volume.handle, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, reply.data(),
                            ExtentsFirstSize, &returned, status, DeviceControlTries);
    if (!ok && status == ERROR_MORE_DATA) {
        DWORD count = 0;
        std::memcpy(&count, reply.data(), sizeof count);
        // Room for the count the volume reports, up to a bound: a volume
        // claiming more extents than that is passed over.
        if (count > ExtentsMaximumCount) {
            return;
        }
        const std::size_t size = ExtentRoom * count + 4;
        reply.assign(size, 0);
        ok = DeviceControl(volume.handle, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, reply.data(),
                           static_cast<DWORD>(size), &returned, status, DeviceControlTries);
    }
    if (!ok) {
        return;
    }
    DWORD count = 0;
    std::memcpy(&count, reply.data(), sizeof count);
    // The loop stops at whichever comes first, the reported count or the extents the reply buffer
    // can hold, so it never reads past the buffer.
    const std::size_t fitting = (reply.size() - ExtentsHeaderSize) / sizeof(DISK_EXTENT);
    for (std::size_t index = 0; index < count && index < fitting; ++index) {
        DISK_EXTENT extent;
        std::memcpy(&extent, reply.data() + ExtentsHeaderSize + index * sizeof(DISK_EXTENT), sizeof extent);
        // The extent's start is stored in 512-byte units, the same units as VolumeStarts.
        const auto start = static_cast<unsigned long long>(extent.StartingOffset) >> SectorShift;
        cache[extent.DiskNumber].insertOrReplace(VolumeStarts::entry_type(start, mountPaths));
    }
}

// Every volume of the machine into the cache.
void CacheAllVolumes(VolumeMountPointCache& cache)
{
    char name[VolumeNameCharacters] = {};
    HANDLE find = FindFirstVolumeA(name, VolumeNameCharacters);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::string mountPaths = ReadMountPaths(name);
        std::string path = name;
        // The name ends in a backslash, which is removed so that the path opens the volume device
        // itself.
        if (!path.empty() && path.back() == '\\') {
            path.pop_back();
        }
        NodeHandle volume;
        OpenNodeByPath(path, false, volume);
        // A volume that cannot be opened is skipped; the walk goes on with the next one.
        if (IsNodeOpen(volume)) {
            CacheVolumeExtents(volume, mountPaths, cache);
        }
    } while (FindNextVolumeA(find, name, VolumeNameCharacters));
    FindVolumeClose(find);
}

}  // namespace

VolumeMountPointCache& GetVolumeMountPointCache()
{
    // Function-local static: one cache per process, created on first use.
    static VolumeMountPointCache cache;
    return cache;
}

std::string JoinMountPaths(const char* paths, std::size_t size)
{
    std::string joined;
    if (paths == nullptr) {
        return joined;
    }
    std::size_t start = 0;
    // The walk stops at the empty string that ends the list or at size. For example, "C:\\" NUL
    // "D:\\mnt\\" NUL NUL joins to "C:\\,D:\\mnt\\".
    while (start < size && paths[start] != '\0') {
        // Bounded by the bytes that remain, so an unterminated last path is cut at size.
        const std::size_t length = strnlen(paths + start, size - start);
        if (!joined.empty()) {
            joined += ',';
        }
        joined.append(paths + start, length);
        start += length + 1;
    }
    return joined;
}

void AssignMountPoints(const VolumeStarts& starts, Common::list<DiskExtentInfo>& records)
{
    for (DiskExtentInfo& record : records) {
        for (const auto& [start, mountPaths] : starts) {
            // Written as a difference so that offset plus size cannot overflow. With offset 2048
            // and size 4096, starts 2048 through 6143 match; a record of size 0 never matches.
            if (record.offset <= start && start - record.offset < record.size) {
                record.mountPoint = mountPaths;
                // Starts are visited in ascending order, so the lowest start inside the record
                // wins.
                break;
            }
        }
    }
}

void AttachMountPoints(unsigned int diskNumber, Common::list<DiskExtentInfo>& records)
{
    VolumeMountPointCache& cache = GetVolumeMountPointCache();
    // The walk runs only on an unfilled cache that lacks this disk; a disk already present is
    // served without reading the volumes.
    if (!cache.filled && cache.find(diskNumber) == cache.end()) {
        CacheAllVolumes(cache);
        // Set even when the walk found nothing or could not begin, so the volumes are not read
        // again until the cache is cleared.
        cache.filled = true;
    }
    const auto disk = cache.find(diskNumber);
    if (disk != cache.end()) {
        AssignMountPoints(disk->second, records);
    }
}

}  // namespace Core::SysMod
