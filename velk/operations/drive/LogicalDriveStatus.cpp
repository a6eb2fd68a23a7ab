/*
 * Publishes a logical drive's status from a status reply, together with what follows from it. This
 * covers encryption and multi-domain path state where the controller supports them, rebuild,
 * expansion and parity progress, and the media-exchange and expand-failure flags. An SSD-cached
 * volume on a controller without SSD caching is marked unsupported, and the missing drive count is
 * published where supported. Attributes this read may leave unpublished are removed first, so
 * values from an earlier read do not survive. Progress reads the status text published just before
 * it, and during a rebuild the member physical drives are marked through
 * PublishMemberDriveRebuildStatus.
 */
#include <cstdint>

#include "velk/commands/DriveMapInstances.h"
#include "velk/core/Conversions.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/drive/LogicalDriveEncryptionState.h"
#include "velk/operations/drive/LogicalDriveProgress.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadLogicalDriveInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Status reply.
constexpr std::size_t kMissingDriveCount = 5;
constexpr std::size_t kMediaExchangeReady = 535;
constexpr std::size_t kExpandFailed = 537;
constexpr std::size_t kRebuildDrive = 987;
// 0xFF in the byte field means it names no drive, and the wide field is tried next.
constexpr uint8_t kNoRebuildDrive = 0xFF;
constexpr std::size_t kWideRebuildDrive = 1002;
constexpr uint16_t kNoWideRebuildDrive = 0xFFFF;
constexpr std::size_t kPathFlags = 1027;  // bit 1: a multi-domain path failed
// A per-drive rebuild byte in this range marks a drive being rebuilt.
constexpr uint8_t kFirstRebuildMark = 1;
// Marks outside 1 to 99, including 0, do not count as a drive being rebuilt.
constexpr uint8_t kLastRebuildMark = 99;

// What the progress step may publish.
const char* const kProgressAttributes[] = {
    ATTR_NAME_BLOCKS_LEFT_TO_REBUILD,     ATTR_NAME_BLOCKS_LEFT_TO_EXPAND,
    ATTR_NAME_REBUILD_PERCENT_COMPLETE,   ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE,
    ATTR_NAME_EXPAND_PERCENT_COMPLETE,    ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED,
};

void PublishPercent(Schema::LogicalDrive& drive, const char* name, double percent)
{
    PublishValue(drive, name, Common::NumberToString<double>(percent));
}

// The rebuild map as bytes; empty when it does not lie inside the reply.
Common::copy_ptr<unsigned char> RebuildMapBytes(Schema::LogicalDrive& drive, const LogicalDriveStatusReply& status)
{
    const RebuildDriveMap map(drive, status);
    if (!map.LiesInReply(status.bytes(), status.byte_size())) {
        // An empty map still lets the named drive be marked; it only leaves no other drive set to
        // wait.
        return Common::copy_ptr<unsigned char>();
    }
    return Common::copy_ptr<unsigned char>::FromBytes(map.GetBytes(), map.GetSize());
}

// The physical drives being rebuilt: the one the reply names, else those
// whose per-drive byte marks them.
void MarkRebuildingDrives(Schema::LogicalDrive& drive, const LogicalDriveStatusReply& status)
{
    const Common::shared_ptr<Core::Device> controller = FindParentController(drive.GetSharedThis());
    // Without a controller, no physical drive can be found, so none is marked.
    if (!controller) {
        return;
    }
    const Common::copy_ptr<unsigned char> map = RebuildMapBytes(drive, status);
    const uint8_t rebuilding = ReplyByte(status, kRebuildDrive);
    const uint16_t wideRebuilding = ReplyShort(status, kWideRebuildDrive);
    // The byte field wins over the wide field, which wins over the per-drive marks. For example, a
    // byte of 0xFF and a wide value of 5 mark drive 5.
    if (rebuilding != kNoRebuildDrive) {
        ReadLogicalDriveInfo::PublishMemberDriveRebuildStatus(controller, rebuilding, map);
        return;
    }
    if (wideRebuilding != kNoWideRebuildDrive) {
        ReadLogicalDriveInfo::PublishMemberDriveRebuildStatus(controller, wideRebuilding, map);
        return;
    }
    const DriveMaps::LogicalDriveStatusBytes1016 marks(drive, status);
    if (!marks.LiesInReply(status.bytes(), status.byte_size())) {
        return;
    }
    // The index into the marks is the drive number; each marked drive gets its own call with the
    // same map.
    for (std::size_t i = 0; i < marks.GetSize(); ++i) {
        const uint8_t mark = marks.GetBytes()[i];
        if (mark >= kFirstRebuildMark && mark <= kLastRebuildMark) {
            ReadLogicalDriveInfo::PublishMemberDriveRebuildStatus(controller, static_cast<uint16_t>(i), map);
        }
    }
}

void PublishRebuildProgress(Schema::LogicalDrive& drive, const LogicalDriveStatusReply& status, uint64_t left)
{
    // Drives are marked and blocks left are published even when no percentage can be worked out.
    MarkRebuildingDrives(drive, status);
    PublishValue(drive, ATTR_NAME_BLOCKS_LEFT_TO_REBUILD, Common::UInt64ToString(left));
    double percent = 0.0;
    // Without a positive blocks-per-drive count, neither rebuild percentage is published.
    if (!PercentDone(drive, ATTR_NAME_BLOCKS_PER_DRIVE, left, percent)) {
        return;
    }
    PublishPercent(drive, ATTR_NAME_REBUILD_PERCENT_COMPLETE, percent);
    uint64_t rebuilding = 0;
    double toleranceDone = 0.0;
    // The fault-tolerance percentage needs both the map to lie inside the reply and a nonzero
    // count of needed drives.
    if (CountRebuildDrives(drive, status, rebuilding) &&
        FaultTolerancePercent(drive, rebuilding, percent, toleranceDone)) {
        PublishPercent(drive, ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE, toleranceDone);
    }
}

// The progress of the rebuild, expansion, rekey or parity initialisation
// the drive's status names.
void PublishProgress(Schema::LogicalDrive& drive, const LogicalDriveStatusReply& status)
{
    // Every progress attribute is cleared first, so a change of state leaves no progress from an
    // earlier state.
    for (const char* name : kProgressAttributes) {
        drive.RemoveAttribute(name);
    }
    const uint64_t left = BlocksLeft(status);
    // This is the status text PublishStatusInfo published just before, so that publish must come
    // before this call.
    const std::string state = drive.GetAttributeText(ATTR_NAME_STATUS);
    double percent = 0.0;
    if (state == ATTR_VALUE_STATUS_RECOVERING) {
        PublishRebuildProgress(drive, status, left);
    } else if (state == ATTR_VALUE_STATUS_READY_FOR_RECOVERY) {
        PublishValue(drive, ATTR_NAME_BLOCKS_LEFT_TO_REBUILD, Common::UInt64ToString(left));
        PublishPercent(drive, ATTR_NAME_REBUILD_PERCENT_COMPLETE, 0.0);
    } else if (state == ATTR_VALUE_STATUS_EXPANDING || state == ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING ||
               state == ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION) {
        PublishValue(drive, ATTR_NAME_BLOCKS_LEFT_TO_EXPAND, Common::UInt64ToString(left));
        if (PercentDone(drive, ATTR_NAME_USEABLE_BLOCKS, left, percent)) {
            PublishPercent(drive, ATTR_NAME_EXPAND_PERCENT_COMPLETE, percent);
        }
    } else if (state == ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION) {
        PublishValue(drive, ATTR_NAME_BLOCKS_LEFT_TO_EXPAND, Common::UInt64ToString(left));
        PublishPercent(drive, ATTR_NAME_EXPAND_PERCENT_COMPLETE, 0.0);
    } else if (state == ATTR_VALUE_STATUS_RPI_IN_PROGRESS) {
        if (PercentDone(drive, ATTR_NAME_BLOCKS_PER_DRIVE, left, percent)) {
            // Unlike the other percentages, this one is published as a numeric AttributeValue
            // rather than as text.
            PublishValue(drive, ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED, Core::AttributeValue(percent));
        }
    }
}

}  // namespace

void ReadLogicalDriveInfo::PublishStatusInfo(Schema::LogicalDrive& drive, StatusReply status)
{
    const Common::shared_ptr<Core::Device> parent = drive.GetParent();
    const Common::shared_ptr<Core::Device> controller =
        parent ? Core::FindEnclosingArrayController(parent) : Common::shared_ptr<Core::Device>();
    // The status must be published before PublishProgress, which branches on it.
    PublishValue(drive, ATTR_NAME_STATUS, Schema::LogicalDrive::StatusText(*status));

    // What only a controller that supports it reports is not kept from an
    // earlier read.
    RemoveLogicalDriveEncryption(drive);
    drive.RemoveAttribute(ATTR_NAME_MULTI_DOMAIN_STATUS);
    drive.RemoveAttribute(ATTR_NAME_MISSING_DRIVE_COUNT);
    if (controller && IsFlagTrue(*controller, ATTR_NAME_ENCRYPTION_ENABLED)) {
        PublishLogicalDriveEncryption(drive, status);
    }
    if (controller && IsFlagTrue(*controller, ATTR_NAME_MULTI_PATH_SUPPORTED)) {
        // Bit 1 of byte 1027 reports a failed path.
        PublishValue(drive, ATTR_NAME_MULTI_DOMAIN_STATUS,
                     Bit(ReplyByte(status, kPathFlags), 1) ? ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE
                                                            : ATTR_VALUE_MULTI_DOMAIN_STATUS_OK);
    }

    PublishProgress(drive, status);

    // Both flags are published only when set; when clear, they stay removed.
    drive.RemoveAttribute(ATTR_NAME_MEDIA_EXCHANGE_READY);
    if (ReplyByte(status, kMediaExchangeReady) != 0) {
        PublishFlag(drive, ATTR_NAME_MEDIA_EXCHANGE_READY, true);
    }
    drive.RemoveAttribute(ATTR_NAME_EXPAND_FAILURE);
    if (ReplyByte(status, kExpandFailed) != 0) {
        PublishFlag(drive, ATTR_NAME_EXPAND_FAILURE, true);
    }
    // The SSD caching check and the missing drive count both need the controller.
    if (!controller) {
        return;
    }
    // A volume cached on SSDs is of no use under a controller without SSD
    // caching; a drive without a caching association counts as cached.
    if (!IsFlagTrue(*controller, ATTR_NAME_SSD_CACHING_SUPPORTED) &&
        !drive.HasAttributeValue(ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_NONE)) {
        // This overrides the status after progress was worked out from the status the reply gave.
        PublishValue(drive, ATTR_NAME_STATUS, ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER);
    }
    if (controller->IsAttributeTrue(ATTR_NAME_MISSING_DRIVE_COUNT_SUPPORTED)) {
        // The count is the 16-bit field at byte 5 of the reply.
        PublishValue(drive, ATTR_NAME_MISSING_DRIVE_COUNT,
                     Core::AttributeValue(static_cast<unsigned short>(ReplyShort(status, kMissingDriveCount))));
    }
}

}  // namespace Operations
