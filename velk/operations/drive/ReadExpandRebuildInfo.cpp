/*
 * Refreshes a logical drive's rebuild or expansion progress. visit first clears the five progress
 * attributes. It then sends a status sense that skips the read cache and publishes the status.
 * Based on that status text, it computes blocks left and percent complete with the
 * LogicalDriveProgress helpers. Each figure is written both to the drive and to the result. The
 * filter admits only drives that already carry the status and the two block counts the percentages
 * are measured against.
 */
#include "velk/operations/drive/ReadExpandRebuildInfo.h"

#include <cstdint>

#include "velk/commands/LogicalDriveCommand.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Conversions.h"
#include "velk/core/Filter.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/drive/LogicalDriveProgress.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// These are cleared before every read, so a drive that has finished rebuilding or expanding keeps
// no stale figures.
const char* const kProgressAttributes[] = {
    ATTR_NAME_BLOCKS_LEFT_TO_EXPAND,    ATTR_NAME_BLOCKS_LEFT_TO_REBUILD,
    ATTR_NAME_EXPAND_PERCENT_COMPLETE,  ATTR_NAME_REBUILD_PERCENT_COMPLETE,
    ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE,
};

class ReadExpandRebuildInfoFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result;
        const bool applicable =
            device && device->HasAttribute(ATTR_NAME_STATUS) && device->HasAttribute(ATTR_NAME_BLOCKS_PER_DRIVE) &&
            device->HasAttribute(ATTR_NAME_USEABLE_BLOCKS) &&
            (device->HasAttribute(ATTR_NAME_BLOCKS_LEFT_TO_EXPAND) || device->HasAttribute(ATTR_NAME_BLOCKS_LEFT_TO_REBUILD));
        if (!applicable) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        }
        return result;
    }
};

// The same attribute on the drive, then on the result.
void PublishOnBoth(Schema::LogicalDrive& drive, Core::OperationReturn& result, const char* name,
                   const std::string& text)
{
    PublishValue(drive, name, text);
    PublishValue(result, name, text);
}

// Rebuild percent is measured against BLOCKS_PER_DRIVE. The fault-tolerance percent is published
// only when both the rebuilding-drive count and that figure can be derived.
void PublishRebuild(Schema::LogicalDrive& drive, Core::OperationReturn& result,
                    const LogicalDriveStatusReply& status, uint64_t left)
{
    double percent = 0.0;
    if (PercentDone(drive, ATTR_NAME_BLOCKS_PER_DRIVE, left, percent)) {
        uint64_t rebuilding = 0;
        double toleranceDone = 0.0;
        if (CountRebuildDrives(drive, status, rebuilding) &&
            FaultTolerancePercent(drive, rebuilding, percent, toleranceDone)) {
            PublishOnBoth(drive, result, ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE,
                          Common::NumberToString<double>(toleranceDone));
        }
        PublishOnBoth(drive, result, ATTR_NAME_REBUILD_PERCENT_COMPLETE, Common::NumberToString<double>(percent));
    }
    // Blocks left is published even when no percent could be computed.
    PublishOnBoth(drive, result, ATTR_NAME_BLOCKS_LEFT_TO_REBUILD, Common::UInt64ToString(left));
}

// Expansion percent is measured against USEABLE_BLOCKS instead.
void PublishExpand(Schema::LogicalDrive& drive, Core::OperationReturn& result, uint64_t left)
{
    double percent = 0.0;
    if (PercentDone(drive, ATTR_NAME_USEABLE_BLOCKS, left, percent)) {
        PublishOnBoth(drive, result, ATTR_NAME_EXPAND_PERCENT_COMPLETE, Common::NumberToString<double>(percent));
    }
    PublishOnBoth(drive, result, ATTR_NAME_BLOCKS_LEFT_TO_EXPAND, Common::UInt64ToString(left));
}

}  // namespace

ReadExpandRebuildInfo::ReadExpandRebuildInfo() : Core::DeviceOperation(0) {}

ReadExpandRebuildInfo::~ReadExpandRebuildInfo() = default;

std::string ReadExpandRebuildInfo::GetName() const
{
    return "OPERATION_READ_EXPAND_REBUILD_INFO";
}

int ReadExpandRebuildInfo::GetKind() const
{
    return KIND_READ;
}

Common::shared_ptr<Core::Filter> ReadExpandRebuildInfo::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new ReadExpandRebuildInfoFilter());
}

Core::OperationReturn ReadExpandRebuildInfo::visit(Schema::LogicalDrive& drive)
{
    for (const char* name : kProgressAttributes) {
        drive.RemoveAttribute(name);
    }
    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> command(drive.GetDriveNumber());
    // This makes each call send the command to the controller, so repeated reads follow the blocks
    // left as they fall.
    command.SetCacheLookupDisabled(true);
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // On failure the status is on the drive and result, and the progress attributes stay removed.
    SendCommandAndPublishStatus(command, drive, result);
    if (!result.IsSuccess()) {
        return result;
    }
    const LogicalDriveStatusReply& status = command.GetBuffer();
    PublishValue(drive, ATTR_NAME_STATUS, Schema::LogicalDrive::StatusText(*status));
    const uint64_t left = BlocksLeft(status);

    // Read back from the drive, so the branch follows the text just published. If StatusText is
    // empty, PublishValue skips it and the earlier status drives the branch.
    const std::string state = drive.GetAttributeText(ATTR_NAME_STATUS);
    // A zero formatted the same way as the computed percents.
    const std::string none = Common::NumberToString<double>(0.0);
    if (state == ATTR_VALUE_STATUS_RECOVERING) {
        PublishRebuild(drive, result, status, left);
    } else if (state == ATTR_VALUE_STATUS_READY_FOR_RECOVERY) {
        // Ready for recovery reports 0 percent and no blocks left.
        PublishOnBoth(drive, result, ATTR_NAME_REBUILD_PERCENT_COMPLETE, none);
    } else if (state == ATTR_VALUE_STATUS_EXPANDING || state == ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING ||
               state == ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION) {
        PublishExpand(drive, result, left);
    } else if (state == ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION) {
        PublishOnBoth(drive, result, ATTR_NAME_EXPAND_PERCENT_COMPLETE, none);
    }
    // Any other state publishes nothing beyond the status and still succeeds.
    return result;
}

}  // namespace Operations
