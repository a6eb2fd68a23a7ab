#pragma once
// The partitions of a disk with the mount paths of the volumes on them.

#include "velk/core/List.h"
#include "velk/system/DiskExtentInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Core::SysMod {

// Appends one record per partition of the disk of the address, fills the
// mount points of the list's records and returns the number of records
// appended. A disk that cannot be opened, whose layout cannot be read or
// whose style is raw gets none.
uint32_t ReadPartitionTable(const std::string& diskAddress, Common::list<DiskExtentInfo>& records);

// Appends the records of a drive layout reply of `size` bytes: every entry
// that lies inside it and has a length, but the reserved partition of a GPT
// disk. Returns the number appended.
uint32_t AppendPartitionRecords(const uint8_t* layout, std::size_t size, Common::list<DiskExtentInfo>& records);

}  // namespace Core::SysMod
