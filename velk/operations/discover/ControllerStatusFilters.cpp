/*
 * Filters that find the array controller at or above a device and mark the device unavailable,
 * with a reason and a comment, when that controller's status is not OK, when it is in HBA mode or
 * set to enter it, or when a mixed-mode controller has a physical drive whose port modes do not
 * match. The array filter runs the status check first and the HBA check only after it passes.
 */
#include "velk/operations/discover/ControllerStatusFilters.h"

#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// The device itself when it is an array controller, else the nearest one
// above it.
Common::shared_ptr<Core::Device> ControllerOf(const Common::shared_ptr<Core::Device>& device)
{
    return Core::FindEnclosingArrayController(device);
}

// Searches below the controller for a device that is both a physical drive and has its ports-match
// attribute set to false; the count 2 goes to Find as it stands, and finding any device counts as
// a mismatch.
bool HasMismatchedPortDrive(const Common::shared_ptr<Core::Device>& controller)
{
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_PHYSICAL_DRIVE))));
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_DRIVE_PORTS_MATCH, Core::AttributeValue(std::string(ATTR_VALUE_DRIVE_PORTS_MATCH_FALSE))));
    return static_cast<bool>(finder.Find(2));
}

}  // namespace

Core::FilterReturn FilterControllerStatusNoEncryptionLockoutCheck::Apply(Common::shared_ptr<Core::Device> device)
{
    Core::FilterReturn result;
    const Common::shared_ptr<Core::Device> controller = ControllerOf(device);
    // A device with no controller above it is refused just like one whose controller's status is
    // not OK.
    if (!controller || !controller->HasAttributeValue(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK)) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK);
        result.SetUnavailableReasonComment("Controller attr ATTR_NAME_STATUS is not OK");
    }
    return result;
}

Core::FilterReturn FilterControllerStatusHBAMode::Apply(Common::shared_ptr<Core::Device> device)
{
    Core::FilterReturn result;
    const Common::shared_ptr<Core::Device> controller = ControllerOf(device);
    // Unlike the status filter, this one leaves a device with no controller available, since there
    // is no HBA mode to refuse it for.
    if (!controller) {
        return result;
    }
    // Either the flag or the mode attribute is enough. The mismatched-port search runs only when
    // neither holds and mixed mode is supported, so HBA mode is reported ahead of a port mismatch.
    if (IsFlagTrue(*controller, ATTR_NAME_HBA_MODE_ENABLED) ||
        controller->HasAttributeValue(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA)) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE);
        result.SetUnavailableReasonComment(
            "Controller is in HBA mode, or scheduled to be in HBA mode after the next reboot");
    } else if (IsFlagTrue(*controller, ATTR_NAME_HBA_MIXED_MODE_SUPPORTED) && HasMismatchedPortDrive(controller)) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_HAS_MISMATCHED_PORTS);
        result.SetUnavailableReasonComment("The controller has connected physical drives with mismatched port modes.");
    }
    return result;
}

Core::FilterReturn DiscoverArrayFilter::Apply(Common::shared_ptr<Core::Device> device)
{
    Core::FilterReturn status = FilterControllerStatusNoEncryptionLockoutCheck().Apply(device);
    // Returning here keeps the status filter's reason, so the HBA reason is only ever reported for
    // a controller whose status is OK.
    if (!status.available) {
        return status;
    }
    return FilterControllerStatusHBAMode().Apply(device);
}

}  // namespace Operations
