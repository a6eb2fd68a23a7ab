#include "velk/operations/write/WriteFlashBackplanePIC.h"

#include <optional>

#include "velk/commands/ControllerFlashTraits.h"
#include "velk/core/Conversions.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Filter.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/DownloadCapabilityNodes.h"
#include "velk/operations/write/ImageArgumentGuards.h"
#include "velk/operations/write/MemoryImage.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/StorageEnclosure.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
// The backplane PIC of the box named in the selector's top byte.
constexpr uint32_t kBackplanePicFlash = 0x20000;

class WriteFlashBackplanePICFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result;
        if (!device->HasAttributeValue(ATTR_NAME_BACKPLANE_PIC_PRESENT, ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE)) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_APPLICABLE);
            result.SetUnavailableReasonComment("The operation is only supported for when the backplane has PIC present.");
        }
        return result;
    }
};

}  // namespace

WriteFlashBackplanePIC::WriteFlashBackplanePIC() : Core::DeviceOperation(kRunMask) {}

WriteFlashBackplanePIC::~WriteFlashBackplanePIC() = default;

std::string WriteFlashBackplanePIC::GetName() const
{
    return OPERATION_WRITE_FLASH_BACKPLANE_PIC;
}

int WriteFlashBackplanePIC::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> WriteFlashBackplanePIC::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteFlashBackplanePICFilter());
}

Common::shared_ptr<Core::Capability> WriteFlashBackplanePIC::GetCapability(Common::shared_ptr<Core::Device>)
{
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    root->AddCapability(BufferAddressClass());
    root->AddCapability(BufferSizeClass());
    return root;
}

Core::OperationReturn WriteFlashBackplanePIC::visit(Schema::StorageEnclosure& enclosure)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasImageArguments(*this, result)) {
        return result;
    }
    // One command carries the whole image: no more than its 16-bit length.
    ImageBounds bounds;
    bounds.maxSize = kMaxControllerTransferSize;
    const std::optional<MemoryImage> image = GuardedImage(*this, bounds, result);
    if (!image) {
        return result;
    }
    // "-1" and "255" both name box 0xFF.
    signed char box = 0;
    Common::StringToInt8(box, enclosure.GetAttributeText(ATTR_NAME_BOX_INDEX));
    auto* controller = dynamic_cast<Schema::ArrayController*>(
        Core::FindEnclosingArrayController(enclosure.GetSharedThis()).get());
    if (controller == nullptr) {
        return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }
    const uint32_t selector = static_cast<uint32_t>(static_cast<uint8_t>(box)) << 24 | kBackplanePicFlash;
    SendImage<FlashCorvelBackplaneTrait>(*controller, *image, selector, 0, result);
    return result;
}

}  // namespace Operations
