// What kind of volume a logical drive is: data, an SSD cache volume, or one
// half of a split mirror set, told by the drive's configuration and by the
// attributes the top-down pass left on it and on its partner.
#include "velk/commands/LogicalDriveCommand.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/FindDevicesOfType.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadLogicalDriveInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Configuration reply: bit 1 the backup half of a split mirror set, bit 2 an
// SSD cache volume.
constexpr std::size_t kDriveFlags = 87;

// The role of a split mirror half whose partner passed the pair test.
const char* PairedRole(bool backup, Core::Device& partner)
{
    const bool hidden = IsFlagTrue(partner, ATTR_NAME_IS_VOLUME_HIDDEN);
    const bool stamped = partner.HasAttribute(ATTR_NAME_BACKUP_TIMESTAMP);
    if (backup) {
        return !hidden && !stamped && !partner.HasAttributeValue(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED)
                   ? ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP
                   : ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN;
    }
    return hidden && stamped ? ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_PRIMARY
                             : ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA;
}

const char* SplitMirrorRole(Schema::LogicalDrive& drive, bool backup)
{
    const Common::shared_ptr<Core::Device> self = drive.GetSharedThis();
    const Common::shared_ptr<Core::Device> found = FindLogicalDriveBySignatureOther(self);
    auto* partner = dynamic_cast<Schema::LogicalDrive*>(found.get());
    const Common::shared_ptr<Core::Device> controller = Core::FindEnclosingArrayController(self);
    if (partner == nullptr || !controller || !drive.IsSplitMirrorPartner(controller, *partner)) {
        return backup ? ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN
                      : ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA;
    }
    return PairedRole(backup, *partner);
}

}  // namespace

void ReadLogicalDriveInfo::PublishLogicalDriveType(Schema::LogicalDrive& drive)
{
    drive.RemoveAttribute(ATTR_NAME_LOGICAL_DRIVE_TYPE);
    // The read's failure is kept to itself; its zero-filled reply reads as a
    // data volume that is no backup.
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> configuration(drive.GetDriveNumber());
    Core::OperationReturn own(ATTR_VALUE_STATUS_SUCCESS);
    SendCommandAndPublishStatus(configuration, drive, own);
    const uint8_t flags = own.IsSuccess() ? ReplyByte(configuration.GetBuffer(), kDriveFlags) : 0;

    const char* type = ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA;
    if (Bit(flags, 2)) {
        type = ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE;
    } else if (drive.HasAttribute(ATTR_NAME_SIGNATURE) && drive.HasAttribute(ATTR_NAME_SIGNATURE_OTHER)) {
        type = SplitMirrorRole(drive, Bit(flags, 1));
    }
    PublishValue(drive, ATTR_NAME_LOGICAL_DRIVE_TYPE, type);
}

}  // namespace Operations
