// The logical drive's geometry and sizes (from its configuration reply) and
// the state of its spares (from its status reply).
#include <array>

#include "velk/core/Conversions.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/drive/LogicalDriveBlockCounts.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadLogicalDriveInfo.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Configuration reply fields.
constexpr std::size_t kDataDrives = 10;
constexpr std::size_t kWideUsableBlocks = 16;
constexpr std::size_t kBlockSize = 24;  // 0: 512
constexpr std::size_t kCylinders = 30;
constexpr std::size_t kHeads = 32;
constexpr std::size_t kSectors = 44;
constexpr std::size_t kUsableBlocks = 74;  // 0xFFFFFFFF: the 64-bit count at 16
constexpr std::size_t kDriveFlags = 87;    // bit 0 big logical drive

constexpr uint32_t kUsesWideField = 0xFFFFFFFFu;
constexpr uint16_t kDefaultBlockSize = 512;

// Status reply: the spare status flags, the volume's six in bits 0-5 in this
// order, the predictive spare rebuild active in bit 6 and complete in bit 7.
constexpr std::size_t kSpareStatus = 498;
constexpr std::array<const char*, 6> kVolumeSpareFlags = {
    ATTR_NAME_VOLUME_SPARE_STATUS_DESIGNATED,    ATTR_NAME_VOLUME_SPARE_STATUS_REBUILDING,
    ATTR_NAME_VOLUME_SPARE_STATUS_SPARE_REBUILT, ATTR_NAME_VOLUME_SPARE_STATUS_ONLINE_SPARE_FAILED,
    ATTR_NAME_VOLUME_SPARE_STATUS_ACTIVATED,     ATTR_NAME_VOLUME_SPARE_STATUS_AVAILABLE_FOR_ACTIVATION};
constexpr unsigned kPredictiveActiveBit = 6;
constexpr unsigned kPredictiveCompleteBit = 7;

}  // namespace

// Reads the geometry fields at fixed offsets of the configuration reply. Blocks per drive comes
// through ReadBlockCounts, so a short reply reads as zero past its end.
void ReadLogicalDriveInfo::PublishGeometry(Schema::LogicalDrive& drive, ConfigReply config)
{
    PublishValue(drive, ATTR_NAME_HEADS, Common::ByteToString(ReplyByte(config, kHeads)));
    PublishValue(drive, ATTR_NAME_SECTORS, Common::ByteToString(ReplyByte(config, kSectors)));
    PublishValue(drive, ATTR_NAME_CYLINDERS, Common::UShortToString(ReplyShort(config, kCylinders)));

    const uint64_t blocksPerDrive = ReadBlockCounts(drive, config).blocksPerDrive;
    // Data drives times blocks per drive, multiplied in 64 bits; for example, 4 data drives of
    // 1,000,000 blocks each give 4,000,000.
    PublishValue(drive, ATTR_NAME_TOTAL_BLOCKS, Common::UInt64ToString(ReplyShort(config, kDataDrives) * blocksPerDrive));
    PublishValue(drive, ATTR_NAME_BLOCKS_PER_DRIVE, Common::UInt64ToString(blocksPerDrive));

    const uint32_t usable = ReplyWord(config, kUsableBlocks);
    // Only the exact all-ones value switches to the 64-bit field; any other value is used as the
    // count.
    const uint64_t usableBlocks = usable == kUsesWideField ? ReplyQuad(config, kWideUsableBlocks) : usable;
    PublishValue(drive, ATTR_NAME_USEABLE_BLOCKS, Common::UInt64ToString(usableBlocks));

    uint16_t blockSize = ReplyShort(config, kBlockSize);
    // A zero field stands for 512-byte blocks; any other value is used as is.
    if (blockSize == 0) {
        blockSize = kDefaultBlockSize;
    }
    PublishValue(drive, ATTR_NAME_BLOCK_SIZE, Common::UShortToString(blockSize));
    // Only a set bit publishes the flag. A clear bit neither publishes false nor removes a true
    // value from an earlier read.
    if (Bit(ReplyByte(config, kDriveFlags), 0)) {
        PublishFlag(drive, ATTR_NAME_IS_BIG_LOGICAL_DRIVE, true);
    }
    // The alignment size is published as the same value as the block size.
    PublishValue(drive, ATTR_NAME_ALIGNMENT_SIZE, Common::UShortToString(blockSize));
}

// Publishes the six volume spare flags only while ExperimentalSwitch is nonzero. It publishes the
// two predictive rebuild flags only when the controller reports predictive spare rebuild enabled.
// Otherwise those attributes are left as an earlier read set them.
void ReadLogicalDriveInfo::PublishSpareStatus(Schema::LogicalDrive& drive, StatusReply status)
{
    // A drive without a parent gets an empty controller, so the predictive flags are skipped.
    const Common::shared_ptr<Core::Device> parent = drive.GetParent();
    const Common::shared_ptr<Core::Device> controller =
        parent ? FindParentController(parent) : Common::shared_ptr<Core::Device>();
    const uint8_t flags = ReplyByte(status, kSpareStatus);
    if (ExperimentalSwitch != 0) {
        // The flag array follows bits 0-5 in order, so each index is also its bit number.
        for (std::size_t bit = 0; bit < kVolumeSpareFlags.size(); ++bit) {
            PublishFlag(drive, kVolumeSpareFlags[bit], Bit(flags, static_cast<unsigned>(bit)));
        }
    }
    if (controller &&
        controller->HasAttributeValue(ATTR_NAME_PREDICTIVE_SPARE_REBUILD, ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED)) {
        PublishFlag(drive, ATTR_NAME_VOLUME_SPARE_STATUS_PREDICTIVE_REBUILD_ACTIVE, Bit(flags, kPredictiveActiveBit));
        PublishFlag(drive, ATTR_NAME_VOLUME_SPARE_STATUS_PREDICTIVE_REBUILD_COMPLETE,
                    Bit(flags, kPredictiveCompleteBit));
    }
}

}  // namespace Operations
