// The machine's disks and volumes as Windows lists them: disk numbers from
// the "\\.\PhysicalDriveN" objects, volumes from the partitions that carry
// them and from the drives that name them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/machine.h"

namespace sim {

// A disk Windows shows below an adapter, and where the description gives
// it below the adapter's entry ("/targets/0", "/ciss/logical/1").
struct AdapterDisk {
    const TargetDescription* target;
    std::string where;
};

// The adapter's targets, then its RAID logical drives that have an address.
std::vector<AdapterDisk> adapterDisks(const AdapterDescription& adapter);

// N of the target's "\\.\PhysicalDriveN" object; none without one.
std::optional<uint32_t> diskNumber(const TargetDescription& target);

// Bytes per logical block and the number of blocks, as the target reports them.
uint32_t diskBlockLength(const TargetDescription& target);
uint64_t diskBlocks(const TargetDescription& target);

struct VolumeExtent {
    const TargetDescription* target;
    const PartitionDescription* partition;
};

struct Volume {
    std::string name;                  // "\\?\Volume{…}\"
    std::vector<std::string> paths;    // drive roots ("C:\") first, then folder mount points
    std::vector<VolumeExtent> extents; // the partitions it lies on, in description order
};

// Every volume of the machine: those on partitions in description order,
// then those only a drive names (they lie on no described disk).
std::vector<Volume> volumes(const Machine& machine);

} // namespace sim
