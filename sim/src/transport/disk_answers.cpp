// The fixed-size disk records: device number, geometry and length.
#include "disk_request.h"
#include "miniport_buffer.h"
#include "platform/types.h"

namespace sim {
namespace {

constexpr uint32_t kDiskDevice = 7;  // FILE_DEVICE_DISK
constexpr uint32_t kFixedMedia = 12;
// The cylinder, head and sector split Windows reports for a large disk.
constexpr uint32_t kHeads = 255;
constexpr uint32_t kSectorsPerTrack = 63;

// A record of `size` bytes, or ERROR_INSUFFICIENT_BUFFER when it cannot fit.
ControlReply fixed(const ControlRequest& request, MiniportBuffer record) {
    if (request.outputCapacity < record.size()) {
        return ControlReply{ERROR_INSUFFICIENT_BUFFER, {}};
    }
    return ControlReply{0, std::move(record.bytes())};
}

} // namespace

ControlReply answerDeviceNumber(const DiskView& disk, const ControlRequest& request) {
    // A volume over several partitions has no one number.
    if (!disk.number || (disk.volume && disk.volume->extents.size() != 1)) {
        return ControlReply{ERROR_INVALID_FUNCTION, {}};
    }
    MiniportBuffer r(std::vector<uint8_t>(12, 0));
    r.put(0, kDiskDevice, 4);
    r.put(4, *disk.number, 4);
    // A volume object names the partition it starts on.
    if (disk.volume) {
        r.put(8, disk.volume->extents.front().partition->number, 4);
    }
    return fixed(request, r);
}

ControlReply answerGeometry(const DiskView& disk, const ControlRequest& request) {
    if (disk.volume) {
        return ControlReply{ERROR_INVALID_FUNCTION, {}};
    }
    MiniportBuffer r(std::vector<uint8_t>(24, 0));
    r.put(0, diskBlocks(*disk.target) / (kHeads * kSectorsPerTrack), 8);
    r.put(8, kFixedMedia, 4);
    r.put(12, kHeads, 4);
    r.put(16, kSectorsPerTrack, 4);
    r.put(20, diskBlockLength(*disk.target), 4);
    return fixed(request, r);
}

ControlReply answerLength(const DiskView& disk, const ControlRequest& request) {
    // A volume's length is its partitions'.
    uint64_t length = diskBlocks(*disk.target) * diskBlockLength(*disk.target);
    if (disk.volume) {
        length = 0;
        for (const VolumeExtent& extent : disk.volume->extents) {
            length += extent.partition->length;
        }
    }
    MiniportBuffer r(std::vector<uint8_t>(8, 0));
    r.put(0, length, 8);
    return fixed(request, r);
}

} // namespace sim
