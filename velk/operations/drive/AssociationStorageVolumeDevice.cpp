/*
 * Links a storage volume to the device that backs it. The predicate picks which identity to
 * compare from the candidate's type. The visit picks, from the controller's kind and mode, which
 * device types to search below that controller, and when to fall back to remote volumes.
 */
#include "velk/operations/drive/AssociationStorageVolumeDevice.h"

#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/drive/AssociationSearch.h"
#include "velk/schema/AssociationNames.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

bool MatchesPhysicalDrive(const Core::Device& volume, const Core::Device& drive, const std::string& uniqueId)
{
    const std::string model = volume.GetAttributeText(ATTR_NAME_VOLUME_MODEL);
    const std::string serial = volume.GetAttributeText(ATTR_NAME_VOLUME_SERIAL_NUMBER);
    // Both volume texts must be non-empty, so a volume with only a model falls through to the WWID
    // test. Only the drive's texts are trimmed, so padding on the volume's own model or serial
    // defeats the first test.
    if (!model.empty() && !serial.empty() && drive.HasAttribute(ATTR_NAME_DRIVE_MODEL) &&
        model == Common::Trim(drive.GetAttributeText(ATTR_NAME_DRIVE_MODEL)) &&
        serial == Common::Trim(drive.GetAttributeText(ATTR_NAME_SERIAL_NUMBER))) {
        return true;
    }
    return !uniqueId.empty() && drive.HasAttributeValue(ATTR_NAME_WWID, uniqueId);
}

}  // namespace

bool StorageVolumeLogicalDrivePredicate::Matches(Common::shared_ptr<Core::Device> device,
                                                 Common::shared_ptr<Core::Device> candidate)
{
    const std::string uniqueId = device->GetAttributeText(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER);
    const std::string type = candidate->GetAttributeText(ATTR_NAME_TYPE);
    if (type == ATTR_VALUE_TYPE_LOGICAL_DRIVE || type == ATTR_VALUE_TYPE_REMOTE_VOLUME) {
        return candidate->HasAttributeValue(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, uniqueId);
    }
    if (type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE || type == ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE) {
        return MatchesPhysicalDrive(*device, *candidate, uniqueId);
    }
    // A candidate of any other type never matches, whatever identifiers it carries.
    return false;
}

AssociationStorageVolumeDevice::AssociationStorageVolumeDevice() : Core::DeviceAssociationOperation("") {}

AssociationStorageVolumeDevice::~AssociationStorageVolumeDevice() = default;

std::string AssociationStorageVolumeDevice::GetName() const
{
    return "OPERATION_ASSOCIATION_STORAGE_VOLUME_DEVICE";
}

Core::OperationReturn AssociationStorageVolumeDevice::visit(Core::Device& device)
{
    const Core::OperationReturn success(ATTR_VALUE_STATUS_SUCCESS);
    const Common::shared_ptr<Core::Device> volume = device.GetSharedThis();
    // One predicate object serves every search below, each linking under the same association name
    // in both directions.
    StorageVolumeLogicalDrivePredicate backing(ASSOCIATION_STORAGE_VOLUME_DEVICE, kAssociateBothWays);
    const Common::shared_ptr<Core::Device> controller = FindParentController(volume);
    // With no controller above the volume nothing is searched, and the visit still reports
    // success.
    if (!controller) {
        return success;
    }
    // A controller that is not an array controller is searched only for non-Korvex physical
    // drives. Logical drives and remote volumes are never tried there.
    if (!controller->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        AssociateByPredicateAndType(volume, backing, ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE, controller);
        return success;
    }

    // The HBA flag is only the default. When the controller has a mode attribute, that mode
    // replaces the flag entirely, and only then can mixed be true. For example, a flag that is
    // true with mode RAID gives hba false and mixed false.
    bool hba = IsFlagTrue(*controller, ATTR_NAME_HBA_MODE_ENABLED);
    bool mixed = false;
    if (controller->HasAttribute(ATTR_NAME_CONTROLLER_MODE)) {
        hba = controller->HasAttributeValue(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA);
        mixed = controller->HasAttributeValue(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_MIXED);
    }
    std::uint32_t linked = 0;
    if (hba || mixed) {
        linked = AssociateByPredicateAndType(volume, backing, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, controller);
    }
    // In mixed mode both searches run, and linked ends up holding only the logical-drive count.
    // Physical-drive links found first therefore do not prevent the remote-volume search below.
    // For example, a RAID-mode volume with no logical-drive match falls back to remote volumes.
    if (!hba || mixed) {
        linked = AssociateByPredicateAndType(volume, backing, ATTR_VALUE_TYPE_LOGICAL_DRIVE, controller);
    }
    if (linked == 0) {
        AssociateByPredicateAndType(volume, backing, ATTR_VALUE_TYPE_REMOTE_VOLUME, controller);
    }
    return success;
}

}  // namespace Operations
