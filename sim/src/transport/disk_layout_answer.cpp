// DRIVE_LAYOUT_INFORMATION_EX: the 48-byte header and one 144-byte entry per
// partition (an MBR disk's entries come in fours, unused ones empty).
#include <algorithm>

#include "disk_request.h"
#include "miniport_buffer.h"
#include "platform/types.h"

namespace sim {
namespace {

constexpr size_t kHeader = 48;
constexpr size_t kEntry = 144;
constexpr size_t kLeastOutput = kHeader + kEntry;  // the record with its one declared entry
constexpr uint32_t kGptEntries = 128;
// 128 entries of 128 bytes make a 16384-byte table: 32 blocks at 512 bytes, 4 at 4096.
constexpr uint64_t kGptTableBytes = kGptEntries * 128;

void putGuid(MiniportBuffer& r, size_t offset, const Guid& guid) {
    r.write(offset, std::vector<uint8_t>(guid.begin(), guid.end()));
}

void putEntry(MiniportBuffer& r, size_t at, PartitionStyle style, const PartitionDescription& p, uint32_t blockLength) {
    // Style field: 1 for GPT, 0 for MBR.
    r.put(at, style == PartitionStyle::Gpt ? 1 : 0, 4);
    r.put(at + 8, p.offset, 8);
    r.put(at + 16, p.length, 8);
    r.put(at + 24, p.number, 4);
    if (style == PartitionStyle::Gpt) {
        putGuid(r, at + 32, p.type);
        putGuid(r, at + 48, p.id);
        for (size_t i = 0; i < p.name.size(); ++i) {
            // Each name character becomes a 16-bit unit, taking only the char's byte value.
            r.put(at + 72 + 2 * i, static_cast<uint8_t>(p.name[i]), 2);
        }
    } else {
        r.put(at + 32, p.mbrType, 1);
        r.put(at + 33, p.boot ? 1 : 0, 1);
        r.put(at + 34, p.mbrType != 0 ? 1 : 0, 1);
        // A partition at byte 1048576 on 512-byte blocks gives 2048 hidden sectors.
        r.put(at + 36, p.offset / blockLength, 4);  // hidden sectors
    }
}

} // namespace

ControlReply answerDriveLayout(const DiskView& disk, const ControlRequest& request) {
    if (disk.volume) {
        return ControlReply{ERROR_INVALID_FUNCTION, {}};
    }
    const WindowsDiskDescription& w = disk.target->windows;
    const uint32_t blockLength = diskBlockLength(*disk.target);
    size_t entries = w.style == PartitionStyle::Raw ? 0 : w.partitions.size();
    if (w.style == PartitionStyle::Mbr) {
        // Rounded up to a multiple of four: 5 partitions give 8 entries, 0 give 0.
        entries = (entries + 3) / 4 * 4;
    }
    const size_t size = kHeader + kEntry * entries;
    // Even a layout with no entries needs room for one: a raw disk's record is 48 bytes, but the
    // caller must offer 192.
    if (request.outputCapacity < std::max(size, kLeastOutput)) {
        return ControlReply{ERROR_INSUFFICIENT_BUFFER, {}};
    }
    MiniportBuffer r(std::vector<uint8_t>(size, 0));
    // Style field: 0 for MBR, 1 for GPT, 2 for raw.
    r.put(0, w.style == PartitionStyle::Mbr ? 0 : w.style == PartitionStyle::Gpt ? 1 : 2, 4);
    r.put(4, entries, 4);
    if (w.style == PartitionStyle::Mbr) {
        r.put(8, w.mbrSignature, 4);
    } else if (w.style == PartitionStyle::Gpt) {
        // Protective MBR and primary header first, the backup table and header last.
        const uint64_t tableBlocks = (kGptTableBytes + blockLength - 1) / blockLength;
        // With 512-byte blocks the table takes 32 blocks, so usable space starts at block 34 and
        // the last 33 blocks are kept back; the usable length is 0 when the disk is no larger than
        // both.
        const uint64_t first = (2 + tableBlocks) * blockLength;
        const uint64_t last = (1 + tableBlocks) * blockLength;
        const uint64_t bytes = diskBlocks(*disk.target) * blockLength;
        putGuid(r, 8, w.diskId);
        r.put(24, first, 8);
        r.put(32, bytes > first + last ? bytes - first - last : 0, 8);
        r.put(40, kGptEntries, 4);
    }
    // An MBR disk's unused entries stay zero: no type, length 0.
    for (size_t i = 0; i < entries && i < w.partitions.size(); ++i) {
        putEntry(r, kHeader + kEntry * i, w.style, w.partitions[i], blockLength);
    }
    return ControlReply{0, std::move(r.bytes())};
}

} // namespace sim
