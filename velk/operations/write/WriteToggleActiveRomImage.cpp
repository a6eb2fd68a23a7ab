#include "velk/operations/write/WriteToggleActiveRomImage.h"

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerFlashTraits.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Filter.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/FilterControllerStatus.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;

class WriteToggleActiveRomImageFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result = FilterControllerStatus().Apply(device);
        if (result.available && device->HasAttributeValue(ATTR_NAME_RECOVERY_ROM_SUPPORTED,
                                                          ATTR_VALUE_RECOVERY_ROM_SUPPORTED_FALSE)) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_RECOVERY_ROM_NOT_SUPPORTED);
        }
        return result;
    }
};

}  // namespace

WriteToggleActiveRomImage::WriteToggleActiveRomImage() : Core::DeviceOperation(kRunMask) {}

WriteToggleActiveRomImage::~WriteToggleActiveRomImage() = default;

std::string WriteToggleActiveRomImage::GetName() const
{
    return OPERATION_WRITE_TOGGLE_ACTIVE_ROM_IMAGE;
}

int WriteToggleActiveRomImage::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> WriteToggleActiveRomImage::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteToggleActiveRomImageFilter());
}

Core::OperationReturn WriteToggleActiveRomImage::visit(Schema::ArrayController& controller)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    NoTransferControllerCommand<ToggleActiveRomTrait> toggle;
    SendCommandAndPublishStatus(toggle, controller, result);
    return result;
}

}  // namespace Operations
