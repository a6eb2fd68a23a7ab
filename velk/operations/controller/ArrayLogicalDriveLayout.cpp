// The logical-drive layout of the array information read: how the logical
// drives of an array sit on its physical drives, and what space is left.
#include <algorithm>
#include <map>

#include "velk/commands/LogicalDriveCommand.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Conversions.h"
#include "velk/operations/DriveMapCount.h"
#include "velk/operations/controller/ArrayReadSupport.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReadArrayInfo.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/Array.h"
#include "velk/schema/LogicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Status reply.
constexpr std::size_t kPathStatusByte = 1027;  // bit 1: a path of the logical drive has failed
// Configuration reply.
constexpr std::size_t kFaultTolerance = 12;  // 16-bit, non-zero: fault tolerant
constexpr std::size_t kSpareModes = 26;      // bit 0: roaming spares
constexpr std::size_t kStripeExponent = 88;  // the stripe is 2^(value + 9) bytes
constexpr unsigned kStripeBase = 9;
constexpr unsigned kWidestShift = 63;
// Offsets whose lowest set bit lies above this do not limit the natural alignment.
constexpr unsigned kNaturalAlignmentBits = 20;
constexpr uint64_t kDefaultBlockSize = 512;

// One logical drive on each physical drive: its length in blocks and the
// unit (bytes) its start is aligned to.
struct _LogicalDriveInfo {
    uint64_t blocks;
    uint64_t alignmentUnit;
};

// The statuses of a logical drive whose array is being transformed.
bool IsTransforming(const std::string& status)
{
    static const char* const kTransforming[] = {
        ATTR_VALUE_STATUS_INTERIM_RECOVERY,       ATTR_VALUE_STATUS_READY_FOR_RECOVERY,
        ATTR_VALUE_STATUS_RECOVERING,             ATTR_VALUE_STATUS_EXPANDING,
        ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION,   ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION,
        ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING, ATTR_VALUE_STATUS_VOLUME_ENCODE_REQUESTED,
        ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEY_REQUESTED,
    };
    for (const char* text : kTransforming) {
        if (status == text) {
            return true;
        }
    }
    return false;
}

uint64_t ArrayNumber(const Schema::Array& array, const char* name)
{
    long long value = 0;
    Common::StringToInt64(value, array.GetAttributeText(name));
    return static_cast<uint64_t>(value);
}

// The next multiple of step at or above value.
uint64_t RoundUp(uint64_t value, uint64_t step)
{
    const uint64_t remainder = value % step;
    return remainder == 0 ? value : value + (step - remainder);
}

// The stripe in bytes; an exponent whose stripe would not fit 64 bits gives 0,
// so that the block size stands for it.
uint64_t StripeSize(uint8_t exponent)
{
    const unsigned shift = exponent + kStripeBase;
    return shift > kWidestShift ? 0 : uint64_t{1} << shift;
}

// The natural alignment of a start block: the block size times the largest
// power of two dividing start, when that power is at most 2^20 (0 otherwise).
uint64_t NaturalAlignment(uint64_t start, uint64_t blockSize)
{
    unsigned k = 0;
    while (k <= kNaturalAlignmentBits && ((start >> k) & 1u) == 0) {
        ++k;
    }
    return k <= kNaturalAlignmentBits ? blockSize << k : 0;
}

// Usable blocks per drive: the capacity less the reserved area, none when
// the reserved area claims it all.
uint64_t UsableBlocks(const Schema::Array& array)
{
    const uint64_t total = ArrayNumber(array, ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE);
    const uint64_t reserved = ArrayNumber(array, ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE);
    return total > reserved ? total - reserved : 0;
}

}  // namespace

void ReadArrayInfo::ReadLogicalDriveLayout(Schema::Array& array, bool noUsableDrives, bool& erasing,
                                           bool& initializing, Core::OperationReturn& result)
{
    array.RemoveAttribute(ATTR_NAME_HAS_FAULT_TOLERANT_DRIVE);
    array.RemoveAttribute(ATTR_NAME_IS_ARRAY_TRANSFORMING);
    array.RemoveAttribute(ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE);
    array.RemoveAttribute(ATTR_NAME_ARRAY_HAS_GAPS);
    uint64_t blockSize = ArrayNumber(array, ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE);
    if (blockSize == 0) {
        blockSize = kDefaultBlockSize;
    }
    array.RemoveAttribute(ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES);
    const uint64_t alignmentSize = ArrayNumber(array, ATTR_NAME_ALIGNMENT_SIZE);
    // An alignment below one block aligns to the block.
    const uint64_t alignmentBlocks = alignmentSize / blockSize == 0 ? 1 : alignmentSize / blockSize;
    const Common::shared_ptr<Core::Device> controller = FindArrayController(array);
    const bool multipath = IsControllerFlagTrue(controller, ATTR_NAME_MULTI_PATH_SUPPORTED);
    const uint64_t dataDrives = CountDrives(array.GetDataDriveMap());

    const LogicalDriveMap& logicalDrives = array.GetLogicalDriveMap();
    if (CountDrives(logicalDrives) == 0) {
        if (array.HasAttribute(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE)) {
            PublishArrayNumber(array, ATTR_NAME_NEXT_DATA_OFFSET, 0);
            PublishArrayNumber(array, ATTR_NAME_FREE_BLOCKS, dataDrives * UsableBlocks(array));
        }
        return;
    }

    std::map<uint64_t, _LogicalDriveInfo> layout;
    bool faultTolerant = false;
    bool transforming = false;
    bool pathFailure = false;
    bool roaming = false;
    bool unaligned = false;
    uint64_t minimumNatural = 0;
    uint64_t highestStart = 0;
    uint64_t highestBlocks = 0;
    uint16_t lastLogicalDrive = 0;
    array.RemoveAttribute(ATTR_NAME_SPARE_REBUILD_MODE);

    for (std::size_t i = 0; i < logicalDrives.GetSize() * 8 && result.IsSuccess(); ++i) {
        if (!logicalDrives.IsBitSet(i)) {
            continue;
        }
        const auto number = static_cast<uint16_t>(i);
        SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(number);
        SendCommandAndPublishStatus(status, array, result);
        if (!result.IsSuccess()) {
            continue;
        }
        const std::string text = Schema::LogicalDrive::StatusText(*status.GetBuffer());
        if (IsTransforming(text)) {
            transforming = true;
        } else if (text == ATTR_VALUE_STATUS_ERASE_IN_PROGRESS) {
            erasing = true;
        } else if (text == ATTR_VALUE_STATUS_RPI_IN_PROGRESS || text == ATTR_VALUE_STATUS_RPI_QUEUED) {
            initializing = true;
        }
        if (multipath && Bit(ReplyByte(status.GetBuffer(), kPathStatusByte), 1)) {
            pathFailure = true;
        }

        SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> configuration(number);
        SendCommandAndPublishStatus(configuration, array, result);
        if (!result.IsSuccess()) {
            continue;
        }
        const auto& config = configuration.GetBuffer();
        if (ReplyShort(config, kFaultTolerance) != 0) {
            faultTolerant = true;
        }
        uint64_t start = 0;
        uint64_t length = 0;
        Schema::LogicalDrive::GetBlockCounts(array.GetSharedThis(), *config, start, length);
        const uint64_t unit = std::max(StripeSize(ReplyByte(config, kStripeExponent)), blockSize);
        const uint64_t alignmentUnit = start % (unit / blockSize) == 0 ? unit : blockSize;
        if (alignmentUnit < alignmentSize && start != 0 && start % alignmentBlocks != 0) {
            unaligned = true;
        }
        if (start != 0) {
            const uint64_t natural = NaturalAlignment(start, blockSize);
            if (natural != 0) {
                minimumNatural = minimumNatural == 0 ? natural : std::min(minimumNatural, natural);
            }
        }
        layout[start] = _LogicalDriveInfo{length, alignmentUnit};
        if (start >= highestStart) {
            highestStart = start;
            highestBlocks = length;
            lastLogicalDrive = number;
        }
        if (Bit(ReplyByte(config, kSpareModes), 0)) {
            roaming = true;
        }
    }

    if (multipath) {
        array.AddAttribute(Attribute(ATTR_NAME_MULTI_DOMAIN_STATUS,
                                     pathFailure ? ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE
                                                 : ATTR_VALUE_MULTI_DOMAIN_STATUS_OK));
    }
    array.AddAttribute(Attribute(ATTR_NAME_SPARE_REBUILD_MODE, roaming ? ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING
                                                                       : ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED));
    if (!result.IsSuccess()) {
        return;
    }

    // A space smaller than a logical drive's alignment unit before it is
    // slack, not a gap.
    bool gap = false;
    uint64_t end = 0;
    for (const auto& [start, info] : layout) {
        if (start != end && start - end > info.alignmentUnit / blockSize - 1) {
            PublishFlag(array, ATTR_NAME_ARRAY_HAS_GAPS, true);
            gap = true;
        }
        end = start + info.blocks;
        if (gap) {
            break;
        }
    }

    uint64_t used = highestStart + highestBlocks;
    if (!gap) {
        used = layout.begin()->first;
        for (const auto& [start, info] : layout) {
            const bool ownUnit = alignmentSize != 0 && info.alignmentUnit > alignmentSize &&
                                 info.alignmentUnit % alignmentSize == 0;
            used = RoundUp(used, ownUnit ? info.alignmentUnit / blockSize : alignmentBlocks) + info.blocks;
        }
        used = RoundUp(used, alignmentBlocks);
    }

    if (faultTolerant) {
        PublishFlag(array, ATTR_NAME_HAS_FAULT_TOLERANT_DRIVE, true);
    }
    if (transforming) {
        PublishFlag(array, ATTR_NAME_IS_ARRAY_TRANSFORMING, true);
    }
    PublishArrayNumber(array, ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE, lastLogicalDrive);
    PublishFlag(array, ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES, unaligned);
    PublishArrayNumber(array, ATTR_NAME_NEXT_DATA_OFFSET, RoundUp(highestStart + highestBlocks, alignmentBlocks));
    PublishArrayNumber(array, ATTR_NAME_MAX_ALIGNED_PHYSICAL_DRIVE_BLOCK_SIZE, minimumNatural);

    const uint64_t usable = UsableBlocks(array);
    const uint64_t freeBlocks = noUsableDrives || used >= usable ? 0 : dataDrives * (usable - used);
    PublishArrayNumber(array, ATTR_NAME_FREE_BLOCKS, freeBlocks);
}

}  // namespace Operations
