/*
 * Turns a logical drive's status reply and attributes into rebuild and expansion progress numbers.
 * BlocksLeft reads the remaining block count, PercentDone scales it against a reference count,
 * FaultTolerancePercent spreads that percent over the drives needed for fault tolerance, and
 * CountRebuildDrives counts the rebuild map. The last three fill their out parameter and return
 * true, or return false and leave it untouched.
 */
#include "velk/operations/drive/LogicalDriveProgress.h"

#include "velk/core/Conversions.h"
#include "velk/operations/DriveMapCount.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr std::size_t kBlocksLeft = 421;
constexpr std::size_t kWideBlocksLeft = 988;
constexpr uint32_t kBlocksLeftElsewhere = 0xFFFFFFFFu;

}  // namespace

uint64_t BlocksLeft(const LogicalDriveStatusReply& status)
{
    const uint32_t left = ReplyWord(status, kBlocksLeft);
    // If the wide count is 0, the 32-bit value 0xFFFFFFFF itself is returned as the count.
    if (left == kBlocksLeftElsewhere) {
        const uint64_t wide = ReplyQuad(status, kWideBlocksLeft);
        if (wide != 0) {
            return wide;
        }
    }
    return left;
}

bool PercentDone(const Core::AttributeSource& drive, const char* reference, uint64_t left, double& percent)
{
    long long total = 0;
    // total starts at 0, so if the text leaves it unset, the check below returns false.
    Common::StringToInt64(total, drive.GetAttributeText(reference));
    if (total <= 0) {
        return false;
    }
    const uint64_t count = static_cast<uint64_t>(total);
    // For example, a count of 1000 with 250 left gives 75.0.
    percent = left > count ? 0.0 : static_cast<double>(count - left) * 100.0 / static_cast<double>(count);
    return true;
}

bool FaultTolerancePercent(const Core::AttributeSource& drive, uint64_t rebuilding, double percent, double& result)
{
    unsigned short needed = 0;
    Common::StringToUInt16(needed, drive.GetAttributeText(ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE));
    if (needed == 0 || rebuilding > needed) {
        return false;
    }
    // For example, 2 needed drives, 1 still rebuilding and 50 percent done give 1 * 50 + 50 / 2 =
    // 75.
    result = static_cast<double>(needed - rebuilding) * (100.0 / needed) + percent / needed;
    return true;
}

bool CountRebuildDrives(BMICDevice& controller, const LogicalDriveStatusReply& status, uint64_t& count)
{
    const RebuildDriveMap map(controller, status);
    if (!map.LiesInReply(status.bytes(), status.byte_size())) {
        return false;
    }
    count = CountDrives(map);
    return true;
}

}  // namespace Operations
