// VOLUME_DISK_EXTENTS: the count, then 24 bytes per extent (disk number,
// starting offset and length in bytes).
#include <algorithm>

#include "disk_request.h"
#include "miniport_buffer.h"
#include "platform/types.h"

namespace sim {
namespace {

constexpr size_t kHeader = 8;
constexpr size_t kExtent = 24;

} // namespace

ControlReply answerVolumeExtents(const DiskView& disk, const ControlRequest& request) {
    if (!disk.volume) {
        return ControlReply{ERROR_INVALID_FUNCTION, {}};
    }
    const std::vector<VolumeExtent>& extents = disk.volume->extents;
    if (request.outputCapacity < kHeader + kExtent) {
        return ControlReply{ERROR_INSUFFICIENT_BUFFER, {}};
    }
    // A volume on a disk with an inflated count claims that many extents in
    // every reply too small to hold them.
    const bool inflated = std::any_of(extents.begin(), extents.end(), [](const VolumeExtent& e) {
        return e.target->windows.flaws.count(ReplyFlaw::ExtentCountInflated) != 0;
    });
    const size_t claimed = inflated ? kInflatedExtentCount : extents.size();
    MiniportBuffer r(std::vector<uint8_t>(kHeader + kExtent * extents.size(), 0));
    r.put(0, extents.size(), 4);
    for (size_t i = 0; i < extents.size(); ++i) {
        const size_t at = kHeader + kExtent * i;
        r.put(at, diskNumber(*extents[i].target).value_or(0), 4);
        r.put(at + 8, extents[i].partition->offset, 8);
        r.put(at + 16, extents[i].partition->length, 8);
    }
    // What does not fit is cut; the count tells the caller how much to ask for.
    if (request.outputCapacity < kHeader + kExtent * claimed) {
        r.put(0, claimed, 4);
        r.bytes().resize(kHeader + kExtent);
        return ControlReply{ERROR_MORE_DATA, std::move(r.bytes())};
    }
    return ControlReply{0, std::move(r.bytes())};
}

} // namespace sim
