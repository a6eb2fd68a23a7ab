#include "velk/operations/write/WriteDeviceBlinkFilter.h"

#include <string>

#include "velk/core/DeviceAssociation.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/WriteDeviceBlink.h"
#include "velk/schema/AssociationNames.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

bool HasText(Core::Device& device, const std::string& name, const std::string& value)
{
    return device.GetAttributeText(name) == value;
}

Common::shared_ptr<Core::Device> ControllerAtOrAbove(Common::shared_ptr<Core::Device> device)
{
    Core::DeviceFinder finder(device);
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_TYPE,
                                                                          ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    return finder.Find(1);
}

bool HasRaidModePort(Common::shared_ptr<Core::Device> controller)
{
    for (const Common::shared_ptr<Core::Device>& port : WriteDeviceBlink::FindControllerPorts(controller)) {
        if (HasText(*port, ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_KORVEX) ||
            HasText(*port, ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_MIXED)) {
            return true;
        }
    }
    return false;
}

bool IsPortTested(Core::Device& device)
{
    const std::string type = device.GetAttributeText(ATTR_NAME_TYPE);
    return type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE || type == ATTR_VALUE_TYPE_STORAGE_ENCLOSURE ||
           type == ATTR_VALUE_TYPE_DRIVE_CAGE;
}

void Refuse(Core::FilterReturn& result, const std::string& reason, const std::string& comment)
{
    result.SetUnavailableReason(reason);
    result.SetUnavailableReasonComment(comment);
}

}  // namespace

bool HasHbaModeLedSupport(Core::Device& controller)
{
    return HasText(controller, ATTR_NAME_HBA_MODE_LED_SUPPORT, ATTR_VALUE_HBA_MODE_LED_SUPPORT_TRUE);
}

bool IsMixedMode(Core::Device& controller)
{
    return HasText(controller, ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE);
}

bool HangsOnHbaModePort(Core::Device& device)
{
    Common::shared_ptr<Core::DeviceAssociation> ports = device.GetAssociation(ASSOCIATION_PORT_DEVICE);
    if (!ports) {
        return false;
    }
    for (auto it = ports->BeginDevices(); it != ports->EndDevices(); ++it) {
        if (*it && HasText(**it, ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA)) {
            return true;
        }
    }
    return false;
}

Core::FilterReturn WriteDeviceBlinkFilter::Apply(Common::shared_ptr<Core::Device> device)
{
    Core::FilterReturn result;
    Common::shared_ptr<Core::Device> controller = device ? ControllerAtOrAbove(device) : Common::shared_ptr<Core::Device>();
    if (!controller) {
        Refuse(result, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, "Parent controller not found - probably an HBA.");
        return result;
    }
    if (HasHbaModeLedSupport(*controller)) {
        return result;
    }
    if (!HasText(*controller, ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_KORVEX) &&
        !HasText(*controller, ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_PLEXOR)) {
        Refuse(result, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
               "Top level device must be a Veldraid/HBA controller or support HBA mode blinking.");
    } else if (HasText(*controller, ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA)) {
        Refuse(result, ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE, "Cannot blink LEDs in HBA mode");
    } else if (HasText(*controller, ATTR_NAME_PENDING_CONTROLLER_MODE, ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA)) {
        Refuse(result, ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_PENDING_HBA_MODE,
               "Cannot blink LEDs if the controller is scheduled to be in HBA mode after the next reboot");
    } else if (IsMixedMode(*controller)) {
        if (!HasRaidModePort(controller)) {
            Refuse(result, ATTR_VALUE_UNAVAILABLE_REASON_ALL_PORTS_IN_HBA_MODE,
                   "Cannot blink LEDs if all ports are in HBA mode");
        } else if (IsPortTested(*device)) {
            if (!device->HasAssociation(ASSOCIATION_PORT_DEVICE)) {
                Refuse(result, ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN_PORT_MODE,
                       "Cannot determine mode for associated port.");
            } else if (HangsOnHbaModePort(*device)) {
                Refuse(result, ATTR_VALUE_UNAVAILABLE_REASON_PORT_IN_HBA_MODE, "Device is connected to HBA mode port");
            }
        }
    }
    return result;
}

}  // namespace Operations
