#include "velk/operations/write/WriteFlashFBWC.h"

#include "velk/commands/ControllerFlashTraits.h"
#include "velk/core/Filter.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/operations/write/FilterControllerStatus.h"
#include "velk/operations/write/FlashCacheFamily.h"
#include "velk/operations/write/MemoryImage.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/BMICDevice.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;

class WriteFlashFBWCFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result =
            Core::ApplyFilter(Common::shared_ptr<Core::Filter>(new FilterControllerStatus()), device);
        if (!result.available) {
            return result;
        }
        if (!IsFlashCacheFamily(*device)) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_SUPPORTED);
        } else if (!IsFlagTrue(*device, ATTR_NAME_QUINDOR_CACHE_SUPPORTED)) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_WRITE_CACHE_NOT_SUPPORTED);
        } else if (!IsFlagTrue(*device, ATTR_NAME_QUINDOR_CACHE_INSTALLED)) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_WRITE_CACHE_NOT_INSTALLED);
        }
        return result;
    }
};

}  // namespace

WriteFlashFBWC::WriteFlashFBWC() : Core::DeviceOperation(kRunMask) {}

WriteFlashFBWC::~WriteFlashFBWC() = default;

std::string WriteFlashFBWC::GetName() const
{
    return OPERATION_WRITE_FLASH_FBWC;
}

int WriteFlashFBWC::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> WriteFlashFBWC::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteFlashFBWCFilter());
}

Common::shared_ptr<Core::Capability> WriteFlashFBWC::GetCapability(Common::shared_ptr<Core::Device>)
{
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    root->AddCapability(FirmwareFileClass());
    return root;
}

Core::OperationReturn WriteFlashFBWC::visit(Schema::ArrayController& controller)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const MemoryImage image = RequiredImageArgument(*this, result);
    auto* device = dynamic_cast<BMICDevice*>(&controller);
    if (!result.IsSuccess() || device == nullptr) {
        return result;
    }
    SendImage<FlashFBWCTrait>(*device, image, 0, 0, result);
    return result;
}

}  // namespace Operations
