#pragma once
// The mount paths of the volumes that start inside each partition of a disk,
// looked up through a process-wide cache of the machine's volume extents.

#include "velk/core/List.h"
#include "velk/core/Map.h"
#include "velk/system/DiskExtentInfo.h"

#include <cstddef>
#include <string>

namespace Core::SysMod {

// Start of a volume extent in 512-byte units -> the volume's mount paths
// joined by ",".
using VolumeStarts = Common::map<unsigned long long, std::string>;
// Disk number -> the volume extents that start on that disk. Filled on
// demand from all the machine's volumes at once, emptied by every adapter
// disk scan, kept until unload. Once filled, a disk it has no entry for has
// no volume, and the volumes are not read again until it is emptied.
struct VolumeMountPointCache : Common::map<unsigned int, VolumeStarts> {
    bool filled = false;

    void clear()
    {
        Common::map<unsigned int, VolumeStarts>::clear();
        filled = false;
    }
};

VolumeMountPointCache& GetVolumeMountPointCache();

// Gives each record the mount paths of the first volume (in ascending start
// order) that starts inside it. When the cache has not been filled since it
// was last emptied, all volumes of the machine are read into it first; a
// record that no volume starts in keeps its mount point.
void AttachMountPoints(unsigned int diskNumber, Common::list<DiskExtentInfo>& records);

// The records' mount points from the volume starts of their disk.
void AssignMountPoints(const VolumeStarts& starts, Common::list<DiskExtentInfo>& records);

// A list of NUL-terminated paths ended by an empty one, of at most `size`
// bytes, joined by ",".
std::string JoinMountPaths(const char* paths, std::size_t size);

}  // namespace Core::SysMod
