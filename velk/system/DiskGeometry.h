#pragma once
// The capacity and geometry of a disk: from the Windows disk requests, then
// refined by the disk's own READ CAPACITY (16) answer.

#include <cstdint>
#include <string>

namespace Core::SysMod {

// A value counts only when its flag bit is set.
struct DiskGeometry {
    uint16_t flags = 0;
    uint64_t blockCount = 0;          // DiskGeometryBlockCount
    uint64_t blockSize = 0;           // DiskGeometryBlockSize: bytes per logical block
    uint64_t physicalBlockSize = 0;   // DiskGeometryPhysicalBlockSize
    uint64_t cylinders = 0;           // DiskGeometryCylinders
    uint64_t heads = 0;               // DiskGeometryHeads: tracks per cylinder
    uint64_t sectors = 0;             // DiskGeometrySectors: sectors per track
    uint8_t busId = 0;                // DiskGeometryBusId: SCSI path id
    uint8_t targetId = 0;             // DiskGeometryTargetId
    uint8_t lun = 0;                  // DiskGeometryLun
};

enum DiskGeometryFlag : uint16_t {
    DiskGeometryBlockCount = 0x0001,
    DiskGeometryBlockSize = 0x0002,
    DiskGeometryPhysicalBlockSize = 0x0004,
    DiskGeometryCylinders = 0x0008,
    DiskGeometryHeads = 0x0010,
    DiskGeometrySectors = 0x0020,
    DiskGeometryBusId = 0x0040,
    DiskGeometryTargetId = 0x0080,
    DiskGeometryLun = 0x0100,
};

// Fills the record for the disk of the address; always true, the flags tell
// what could be read (0 when the disk cannot be opened).
bool ReadDiskGeometry(const std::string& diskAddress, DiskGeometry& geometry);

// Takes the block count and, when the answer gives a logical-per-physical
// exponent, the physical block size from READ CAPACITY (16) data of which
// `returned` bytes came back. False, with nothing taken, for fewer than the
// 12 bytes of the last block address and block length.
bool ApplyCapacityData(const uint8_t* data, uint32_t returned, DiskGeometry& geometry);

}  // namespace Core::SysMod
