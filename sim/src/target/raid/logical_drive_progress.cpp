#include "logical_drive_progress.h"

#include <algorithm>

#include "../../scsi/bytes.h"

namespace sim {

namespace {

constexpr uint16_t kLegacyPhysicalDrives = 128;
constexpr uint16_t kLegacySpareDrives = 32;
constexpr uint8_t kNoRebuildDrive = 0xFF;
constexpr uint16_t kNoWideRebuildDrive = 0xFFFF;
constexpr uint16_t kShortLayoutDrives = 32;
constexpr uint16_t kNoPercentDrive = 0xFFFF;

// A parity initialisation runs whose percentage the controller reports:
// bits 0 (complete), 1 (failed), 2 and 7 clear.
bool parityInitializing(uint8_t status) {
    return (status & 0x87) == 0;
}

}  // namespace

void putStatusProgress(const CissLogicalDriveLayout& layout, uint16_t maxPhysicalDrives, size_t spareEntries,
                       size_t markEntries, std::vector<uint8_t>& status) {
    scsi::putLittleEndian(status, 5, layout.missingDrives, 2);
    if (layout.blocksLeft >= 0xFFFFFFFFu) {
        scsi::putLittleEndian(status, 421, 0xFFFFFFFFu, 4);
        scsi::putLittleEndian(status, 988, layout.blocksLeft, 8);
    } else {
        scsi::putLittleEndian(status, 421, layout.blocksLeft, 4);
    }
    status[498] = layout.spareStatus;
    status[535] = layout.mediaExchangeReady ? 1 : 0;
    status[537] = layout.expandFailed ? 1 : 0;
    for (const auto& [spare, replaced] : layout.replacedDrives) {
        if (spare < kLegacySpareDrives) {
            status[499 + spare] = static_cast<uint8_t>(replaced);
        }
        if (spareEntries != 0 && spare < maxPhysicalDrives) {
            scsi::putLittleEndian(status, spareEntries + 2u * spare, replaced, 2);
        } else if (spareEntries == 0 && spare < kLegacyPhysicalDrives) {
            status[843 + spare] = static_cast<uint8_t>(replaced);
        }
    }
    const uint16_t rebuilding = layout.rebuildingDrive.value_or(kNoWideRebuildDrive);
    status[987] = rebuilding < kNoRebuildDrive ? static_cast<uint8_t>(rebuilding) : kNoRebuildDrive;
    scsi::putLittleEndian(status, 1002, rebuilding, 2);
    for (const auto& [drive, mark] : layout.rebuildMarks) {
        if (markEntries != 0 && drive < maxPhysicalDrives) {
            status[markEntries + drive] = mark;
        }
    }
    status[1026] = layout.encryption;
    status[1027] = layout.pathFailure ? 0x02 : 0x00;
    scsi::putLittleEndian(status, 1044, layout.statusValidLength, 4);
    status[1051] = layout.dataKeys;
}

void putShortSurfaceEntries(const std::vector<SurfaceEntry>& entries, std::vector<uint8_t>& reply) {
    uint16_t percentDrive = kNoPercentDrive;
    uint8_t percent = 0;
    for (const SurfaceEntry& e : entries) {
        if (e.number >= kShortLayoutDrives) {
            continue;
        }
        reply[1230 + e.number] = e.status;
        scsi::putLittleEndian(reply, 270 + 4u * e.number, e.passTime, 4);
        scsi::putLittleEndian(reply, 398 + 4u * e.number, e.passCount, 4);
        scsi::putLittleEndian(reply, 590 + 4u * e.number, e.blocksReassigned, 4);
        if (percentDrive == kNoPercentDrive && parityInitializing(e.status)) {
            percentDrive = e.number;
            percent = e.parityPercent;
        }
    }
    scsi::putLittleEndian(reply, 1390, percentDrive, 2);
    reply[1392] = percent;
}

void putLongSurfaceEntries(const std::vector<SurfaceEntry>& entries, const SurfaceArrays& at, uint16_t count,
                           std::vector<uint8_t>& reply) {
    for (const SurfaceEntry& e : entries) {
        if (e.number >= count) {
            continue;
        }
        scsi::putLittleEndian(reply, at.status + 2u * e.number, e.status, 2);
        scsi::putLittleEndian(reply, at.passTime + 4u * e.number, e.passTime, 4);
        scsi::putLittleEndian(reply, at.passCount + 4u * e.number, e.passCount, 4);
        scsi::putLittleEndian(reply, at.blocksReassigned + 4u * e.number, e.blocksReassigned, 4);
        reply[at.percent + e.number] = e.parityPercent;
    }
}

void putLogicalEraseWords(const std::vector<std::pair<uint16_t, uint16_t>>& words, std::vector<uint8_t>& reply) {
    if (words.empty()) {
        return;
    }
    uint16_t count = 0;
    for (const auto& word : words) {
        count = std::max<uint16_t>(count, static_cast<uint16_t>(word.first + 1u));
    }
    const size_t first = reply.size();
    reply.resize(first + 2u * count, 0);
    scsi::putLittleEndian(reply, 4, first, 4);
    scsi::putLittleEndian(reply, 10, count, 2);
    for (const auto& [number, word] : words) {
        scsi::putLittleEndian(reply, first + 2u * number, word, 2);
    }
}

}  // namespace sim
