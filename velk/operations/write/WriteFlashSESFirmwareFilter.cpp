#include "velk/operations/write/WriteFlashSESFirmwareFilter.h"

#include "velk/operations/FindParentController.h"
#include "velk/operations/identity/SepControllerFirmwareRows.h"
#include "velk/operations/write/ControllerFirmwareRule.h"
#include "velk/operations/write/FilterControllerStatus.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

bool IsHostBusAdapter(const Core::Device& controller)
{
    return controller.HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA);
}

Core::FilterReturn WriteFlashSESFirmwareFilter::Apply(Common::shared_ptr<Core::Device> device)
{
    Core::FilterReturn result;
    const Common::shared_ptr<Core::Device> controller = FindParentController(device);
    if (!controller) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return result;
    }
    if (IsHostBusAdapter(*controller)) {
        if (!controller->HasAttributeValue(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA)) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        }
        return result;
    }
    result = Core::ApplyFilter(Common::shared_ptr<Core::Filter>(new FilterControllerStatus()), controller);
    if (result.available && device->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_SEP)) {
        ApplyControllerFirmwareRows(controller, SepControllerFirmwareRows, result);
    }
    return result;
}

}  // namespace Operations
