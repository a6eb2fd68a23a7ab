// The progress, encryption and surface fields of the logical-drive status,
// surface status and erase progress replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/ciss_controller.h"

namespace sim {

// Status reply (SENSE LOGICAL DRIVE STATUS, 0x12): the fields of
// CissLogicalDriveLayout's status block. `spareEntries` and `markEntries`
// are where the controller appended its per-drive arrays of replaced drives
// (16-bit entries) and rebuild marks (bytes); 0 on controllers within 128
// physical drives, which carry the replaced drives as bytes at 843.
void putStatusProgress(const CissLogicalDriveLayout& layout, uint16_t maxPhysicalDrives, size_t spareEntries,
                       size_t markEntries, std::vector<uint8_t>& status);

// One logical drive's entries of the surface status reply.
struct SurfaceEntry {
    uint16_t number = 0;
    uint8_t status = 0;
    uint32_t passTime = 0;
    uint32_t passCount = 0;
    uint32_t blocksReassigned = 0;
    uint8_t parityPercent = 0;
};

// Surface status in the short layout: status bytes from 1230, pass times,
// pass counts and blocks reassigned as 32-bit entries from 270, 398 and 590
// for logical drives 0 to 31, and the parity initialisation percentage of
// one drive (its number at 1390, 0xFFFF when none; the percentage at 1392):
// the first whose status byte has bits 0, 1, 2 and 7 clear (a parity
// initialisation running).
void putShortSurfaceEntries(const std::vector<SurfaceEntry>& entries, std::vector<uint8_t>& reply);

// Surface status in the long layout: the entries of the arrays appended at
// the given positions (16-bit status entries, 32-bit pass times, pass
// counts and blocks reassigned, percentage bytes), `count` entries each.
struct SurfaceArrays {
    size_t status, passTime, passCount, blocksReassigned, percent;
};
void putLongSurfaceEntries(const std::vector<SurfaceEntry>& entries, const SurfaceArrays& at, uint16_t count,
                           std::vector<uint8_t>& reply);

// Erase progress (0xE5): the logical drives' erase state words appended to
// the reply, their offset at 4 and their count (the highest drive number
// with a word, plus one) at 10. Nothing when no drive has a word.
void putLogicalEraseWords(const std::vector<std::pair<uint16_t, uint16_t>>& words, std::vector<uint8_t>& reply);

}  // namespace sim
