#pragma once
// One partition of a disk as the disk-layout reader reports it.

#include <cstdint>
#include <string>

struct DiskExtentInfo {
    std::string partitionStyle;     // "MBR", "GPT" or "UNKNOWN": the style of the whole disk
    std::string partitionGuid;      // GPT: the partition's unique id, 32 upper-case hex digits in stored byte order
    std::string partitionTypeGuid;  // GPT: the partition type, in the same form
    uint32_t number = 0;            // the partition number Windows reports
    uint64_t offset = 0;            // start, in 512-byte units
    uint64_t size = 0;              // length, in 512-byte units
    std::string mountPoint;         // the mount paths of the volume starting inside, joined by ","; empty for none
};
