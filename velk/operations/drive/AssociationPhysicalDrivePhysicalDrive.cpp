/*
 * Pairs an activated spare drive with the data drive it replaces by asking the controller's
 * logical drives. The filter first admits only spare physical drives under a controller that
 * reports a nonzero logical drive count. visit then runs ActiveSparePredicate over the candidates
 * below that controller. For each candidate, Matches reads both drives' device numbers and walks
 * every logical drive, and Replaces looks up each logical drive's spare map, keeping complete maps
 * in built_ so that later candidates reuse them instead of issuing another status command.
 */
#include "velk/operations/drive/AssociationPhysicalDrivePhysicalDrive.h"

#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/operations/FindDevicesOfType.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/drive/AssociationSearch.h"
#include "velk/schema/AssociationNames.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

bool IsDriveOfType(const Core::Device& drive, const char* driveType)
{
    return drive.HasAttributeValue(ATTR_NAME_DRIVE_TYPE, driveType);
}

unsigned short DeviceNumber(const Core::Device& drive)
{
    unsigned short number = 0;
    Common::StringToUInt16(number, drive.GetAttributeText(ATTR_NAME_DEVICE_NUMBER));
    return number;
}

}  // namespace

AssociationPhysicalDrivePhysicalDrive::AssociationPhysicalDrivePhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)
{
}

AssociationPhysicalDrivePhysicalDrive::~AssociationPhysicalDrivePhysicalDrive() = default;

std::string AssociationPhysicalDrivePhysicalDrive::GetName() const
{
    return "OPERATION_ASSOCIATION_PHYSICAL_DRIVE_PHYSICAL_DRIVE";
}

Core::OperationReturn AssociationPhysicalDrivePhysicalDrive::visit(Core::Device& device)
{
    ActiveSparePredicate replaced(ASSOCIATION_ACTIVE_SPARE, kAssociateBothWays);
    return AssociateBelowController(*this, device, {&replaced});
}

Common::shared_ptr<Core::Filter> AssociationPhysicalDrivePhysicalDrive::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new AssociationPhysicalDrivePhysicalDriveFilter());
}

Core::FilterReturn AssociationPhysicalDrivePhysicalDriveFilter::Apply(Common::shared_ptr<Core::Device> device)
{
    Core::FilterReturn result;
    const Common::shared_ptr<Core::Device> controller = FindParentController(device);
    // A missing count and a count of zero both mean no logical drives, so there are no spares to
    // activate. This test runs before the type test, so even a non-drive under such a controller
    // reports not configured.
    if (!controller || !controller->HasAttribute(ATTR_NAME_LOGICAL_DRIVE_COUNT) ||
        Common::ParseInt64(controller->GetAttributeText(ATTR_NAME_LOGICAL_DRIVE_COUNT)) == 0) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED);
        return result;
    }
    if (!device->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        result.SetUnavailableReasonComment(
            "Device is not a physical drive - ATTR_NAME_TYPE == ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
        return result;
    }
    if (!IsDriveOfType(*device, ATTR_VALUE_DRIVE_TYPE_SPARE)) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        result.SetUnavailableReasonComment(
            "Device is not a spare drive - ATTR_NAME_DRIVE_TYPE != ATTR_VALUE_DRIVE_TYPE_SPARE");
    }
    return result;
}

bool ActiveSparePredicate::Matches(Common::shared_ptr<Core::Device> device, Common::shared_ptr<Core::Device> candidate)
{
    // Rejects a device paired with itself. It requires the spare on the visiting side and data on
    // the candidate side, so each pair is tested in one direction only.
    if (device.get() == candidate.get() || !IsDriveOfType(*device, ATTR_VALUE_DRIVE_TYPE_SPARE) ||
        !IsDriveOfType(*candidate, ATTR_VALUE_DRIVE_TYPE_DATA)) {
        return false;
    }
    const Common::shared_ptr<Core::Device> controller = FindParentController(device);
    // Without a device number on both drives there is nothing to compare against the spare map's
    // keys and values.
    if (!controller || !device->HasAttribute(ATTR_NAME_DEVICE_NUMBER) ||
        !candidate->HasAttribute(ATTR_NAME_DEVICE_NUMBER)) {
        return false;
    }
    const unsigned short spare = DeviceNumber(*device);
    const unsigned short data = DeviceNumber(*candidate);
    const Core::DeviceFinder::DeviceList logicalDrives = FindLogicalDrives(controller);
    // Stops at the first logical drive whose map has spare replacing data. Example: spare 9
    // replacing data 3 in the second of three logical drives returns true after consulting two
    // maps.
    for (auto it = logicalDrives.begin(); it != logicalDrives.end(); ++it) {
        if (Replaces(*it, spare, data)) {
            return true;
        }
    }
    return false;
}

bool ActiveSparePredicate::Replaces(const Common::shared_ptr<Core::Device>& logicalDrive, unsigned short spare,
                                    unsigned short data)
{
    const auto standsIn = [spare, data](const ActiveSpareMap& spares) {
        const auto found = spares.find(spare);
        return found != spares.end() && found->second == data;
    };
    // built_ is keyed by raw device pointer and lives as long as this predicate, which visit
    // creates afresh for each visited device.
    const auto kept = built_.find(logicalDrive.get());
    if (kept != built_.end()) {
        return standsIn(kept->second);
    }
    bool whole = false;
    std::optional<ActiveSpareMap> read = BuildActiveSpareMap(logicalDrive, whole);
    if (!read) {
        return false;
    }
    const bool replaces = standsIn(*read);
    // map insert would keep an existing entry, but none exists here because the find above just
    // missed.
    if (whole) {
        built_.insert(Common::pair<const Core::Device*, ActiveSpareMap>(logicalDrive.get(), std::move(*read)));
    }
    return replaces;
}

}  // namespace Operations
