/*
 * Reads a logical drive's information in one of two modes, chosen by the re-enumeration context.
 * In a bottom-up pass only the drive type is published. Otherwise, including outside a
 * re-enumeration, stale attributes are cleared and configuration, status, erase progress and
 * surface status are sensed in that order. The boot target is published after either mode
 * succeeds.
 */
#include "velk/operations/drive/ReadLogicalDriveInfo.h"

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/LogicalDriveCommand.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/ReenumerateContext.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/drive/LogicalDriveEraseProgress.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// What the top-down pass publishes again or leaves absent.
const char* const kTopDownRemovals[] = {ATTR_NAME_STATE,        ATTR_NAME_ERASE_STATUS,
                                        ATTR_NAME_ERASE_PATTERN, ATTR_NAME_ERASE_PERCENT_COMPLETE,
                                        ATTR_NAME_BACKUP_TIMESTAMP, ATTR_NAME_BOOT_TARGET};

// Runs only when PublishStatusInfo has set the erase-in-progress status, so it must follow the
// status read. A failed send leaves the result untouched.
void ReadEraseProgress(Schema::LogicalDrive& drive)
{
    if (!drive.HasAttributeValue(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS)) {
        return;
    }
    SenseControllerCommand<SenseDriveEraseProgressTrait> command;
    if (command.Send(drive)) {
        PublishLogicalDriveEraseProgress(drive, command.GetBuffer());
    }
}

// The drive is the controller's primary or secondary boot volume. A drive
// without a volume identifier is none, whatever the controller leaves empty.
void PublishBootTarget(Schema::LogicalDrive& drive)
{
    // No enclosing controller, or no primary boot volume on it, means nothing is published.
    const Common::shared_ptr<Core::Device> controller = Core::FindEnclosingArrayController(drive.GetSharedThis());
    if (!controller || !controller->HasAttribute(ATTR_NAME_BOOT_VOLUME_PRIMARY)) {
        return;
    }
    const std::string identifier = drive.GetAttributeText(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER);
    if (identifier.empty()) {
        return;
    }
    if (identifier == controller->GetAttributeText(ATTR_NAME_BOOT_VOLUME_PRIMARY) ||
        identifier == controller->GetAttributeText(ATTR_NAME_BOOT_VOLUME_SECONDARY)) {
        // Only true is ever published. A drive that is not a boot target is left without the flag,
        // which the top-down pass has already removed.
        PublishFlag(drive, ATTR_NAME_BOOT_TARGET, true);
    }
}

// The configuration, status, erase progress and surface status reads of the
// top-down pass; a failed configuration or status read ends the pass.
void ReadTopDown(Schema::LogicalDrive& drive, Core::OperationReturn& result)
{
    // Some of these are published only conditionally. Removing them first keeps, for example, a
    // finished erase from leaving its percent behind.
    for (const char* name : kTopDownRemovals) {
        drive.RemoveAttribute(name);
    }
    const uint16_t number = drive.GetDriveNumber();

    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> configuration(number);
    // A failed configuration read ends the pass with the removed attributes still absent.
    SendCommandAndPublishStatus(configuration, drive, result);
    if (!result.IsSuccess()) {
        return;
    }
    // Each publisher reads what the ones before it published.
    ReadLogicalDriveInfo::PublishConfigurationInfo(drive, configuration.GetBuffer());
    ReadLogicalDriveInfo::PublishGeometry(drive, configuration.GetBuffer());
    ReadLogicalDriveInfo::PublishCacheInfo(drive, configuration.GetBuffer());
    ReadLogicalDriveInfo::PublishFullStripeSize(drive, configuration.GetBuffer());

    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(number);
    SendCommandAndPublishStatus(status, drive, result);
    if (!result.IsSuccess()) {
        return;
    }
    ReadLogicalDriveInfo::PublishStatusInfo(drive, status.GetBuffer());
    ReadLogicalDriveInfo::PublishSpareStatus(drive, status.GetBuffer());

    // Must come after PublishStatusInfo, whose status it tests.
    ReadEraseProgress(drive);

    SenseControllerCommand<SenseSurfaceStatusTrait> surface;
    // A failed surface status read does not change the result.
    if (surface.Send(drive)) {
        ReadLogicalDriveInfo::PublishSurfaceStatus(drive, surface.GetBuffer());
    }
}

}  // namespace

ReadLogicalDriveInfo::ReadLogicalDriveInfo() : Core::DeviceOperation(15) {}

ReadLogicalDriveInfo::~ReadLogicalDriveInfo() = default;

std::string ReadLogicalDriveInfo::GetName() const
{
    return "OPERATION_READ_LOGICAL_DRIVE_INFO";
}

int ReadLogicalDriveInfo::GetKind() const
{
    return KIND_READ;
}

Core::OperationReturn ReadLogicalDriveInfo::visit(Schema::LogicalDrive& drive)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // Performed outside a re-enumeration the read is a top-down one.
    const Common::shared_ptr<Core::ReenumerateContext> context = GetReenumerateContext();
    // A null context counts as top-down.
    if (context && context->IsBottomUp()) {
        PublishLogicalDriveType(drive);
    } else {
        ReadTopDown(drive, result);
    }
    // After a failed top-down read the boot target is not evaluated.
    if (result.IsSuccess()) {
        PublishBootTarget(drive);
    }
    return result;
}

}  // namespace Operations
