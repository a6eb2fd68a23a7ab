#include "velk/operations/write/WriteFlashSEPFirmwareFilter.h"

#include <string>

#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/identity/SepControllerFirmwareRows.h"
#include "velk/operations/write/ControllerFirmwareRule.h"
#include "velk/operations/write/FilterControllerStatus.h"
#include "velk/operations/write/SepFlashTables.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

bool IsType(const Common::shared_ptr<Core::Device>& device, const char* type)
{
    return device->HasAttributeValue(ATTR_NAME_TYPE, type);
}

bool IsFlashableAtMinimum(const Common::shared_ptr<Core::Device>& sep)
{
    return IsSEPFlashable(sep) && IsSEPAtMinimumRevision(sep);
}

// The processors below the controller or adapter, one that may be flashed.
bool HasFlashableSep(const Common::shared_ptr<Core::Device>& controller)
{
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_SEP))));
    Core::DeviceFinder::DeviceList seps;
    finder.FindAll(seps, 2);
    for (const Common::shared_ptr<Core::Device>& sep : seps) {
        if (IsFlashableAtMinimum(sep)) {
            return true;
        }
    }
    return false;
}

// The device's own checks: a processor's product tables, or a processor
// below the controller or adapter.
void ApplyProcessorChecks(const Common::shared_ptr<Core::Device>& device, Core::FilterReturn& result)
{
    if (IsType(device, ATTR_VALUE_TYPE_SEP)) {
        if (!IsSEPFlashable(device)) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_SEP_NOT_FLASHABLE);
        } else if (!IsSEPAtMinimumRevision(device)) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION);
        }
    } else if (!HasFlashableSep(device)) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION);
    }
}

}  // namespace

Core::FilterReturn WriteFlashSEPFirmwareFilter::Apply(Common::shared_ptr<Core::Device> device)
{
    Core::FilterReturn result;
    const Common::shared_ptr<Core::Device> controller = FindParentController(device);
    if (!controller) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return result;
    }
    const bool behindAdapter = IsType(controller, ATTR_VALUE_TYPE_HBA);
    if (!behindAdapter) {
        result = Core::ApplyFilter(Common::shared_ptr<Core::Filter>(new FilterControllerStatus()), controller);
    } else if (!controller->HasAttributeValue(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA)) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    }
    if (!result.available) {
        return result;
    }
    if (!IsType(device, ATTR_VALUE_TYPE_SEP) && !IsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
        !IsType(device, ATTR_VALUE_TYPE_HBA)) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return result;
    }
    ApplyProcessorChecks(device, result);
    if (behindAdapter || !result.available) {
        return result;
    }
    ApplyControllerFirmwareRows(controller, SepControllerFirmwareRows, result);
    return result;
}

}  // namespace Operations
