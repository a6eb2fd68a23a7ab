#include "velk/operations/write/WriteResetSEP.h"

#include "velk/commands/FlashSESFirmware.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Filter.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/identity/SepResetControllerFirmwareRows.h"
#include "velk/operations/write/ControllerFirmwareRule.h"
#include "velk/operations/write/FilterControllerStatus.h"
#include "velk/operations/write/SepFlashTables.h"
#include "velk/operations/write/WriteFlashSESFirmwareFilter.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
constexpr uint8_t kActivate = 15;
constexpr uint8_t kDeferredThenActivate = 0xEF;
constexpr uint32_t kTransferSize = 4096;

class WriteResetSEPFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result;
        const Common::shared_ptr<Core::Device> controller = FindParentController(device);
        if (!controller) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            return result;
        }
        const bool behindArrayController = !IsHostBusAdapter(*controller);
        if (behindArrayController) {
            result = Core::ApplyFilter(Common::shared_ptr<Core::Filter>(new FilterControllerStatus()), controller);
        }
        if (result.available && device->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_SEP)) {
            FlashProductInfo record{};
            if (IsSEPFlashable(device)) {
                LookupFlashProductInfo(device, record);
            }
            if (record.mode != kDeferredThenActivate) {
                result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_SEP_CANNOT_BE_RESET);
            } else if (!IsSEPAtMinimumRevision(device)) {
                result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION);
            }
        }
        if (behindArrayController && result.available) {
            ApplyControllerFirmwareRows(controller, SepResetControllerFirmwareRows, result);
        }
        return result;
    }
};

}  // namespace

WriteResetSEP::WriteResetSEP() : Core::DeviceOperation(kRunMask) {}

WriteResetSEP::~WriteResetSEP() = default;

std::string WriteResetSEP::GetName() const
{
    return OPERATION_WRITE_RESET_SEP;
}

int WriteResetSEP::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> WriteResetSEP::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteResetSEPFilter());
}

Core::OperationReturn WriteResetSEP::visit(Schema::SEP& sep)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    FlashSESFirmware activation(kActivate, nullptr, 0, kTransferSize, 0);
    SendCommandAndPublishStatus(activation, static_cast<SCSIDevice&>(sep), result);
    return result;
}

}  // namespace Operations
