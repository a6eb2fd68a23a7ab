// The reserved information sectors (RIS) a RAID controller keeps on each of
// its drives: which controller created the drive's configuration, and where
// the drive sat at that controller. Big-endian fields: byte 0 the drive's
// index in the area's drive table, 4-7 the CRC-32 of bytes 8 to the area's
// length, 8-15 the signature, 16-17 the version, 24-27 the area's length; the
// creating controller's serial number at 4192 (16 bytes); the drive table
// of 28-byte entries with the box at 16437 and the bay at 16438.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/scsi_logical_unit.h"

namespace sim {

struct RisArea {
    uint32_t blocks = 16;  // the bytes written: this many 512-byte blocks
    std::string signature = "XQSA_RIS";
    uint16_t version = 9;
    std::optional<uint32_t> length;  // the length field; the whole area by default
    bool badCrc = false;             // a CRC-32 one off the right one
    std::string controllerSerial;
    uint8_t driveIndex = 0;
    uint8_t box = 0;  // written when the entry lies inside the area
    uint8_t bay = 0;
};

std::vector<uint8_t> risAreaBytes(const RisArea& area);

// Writes whole 512-byte blocks of `bytes` onto the disk from the block on,
// with WRITE(16) as a controller would; false when the disk refuses one.
bool writeBlocks(scsi::LogicalUnit& disk, uint64_t lba, const std::vector<uint8_t>& bytes);

}  // namespace sim
