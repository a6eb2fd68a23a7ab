#include "velk/operations/write/WriteFlashDriveDrayle.h"

#include "velk/commands/ControllerFlashTraits.h"
#include "velk/core/Conversions.h"
#include "velk/core/Filter.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/operations/write/DriveArrayController.h"
#include "velk/operations/write/FlashCacheFamily.h"
#include "velk/operations/write/MemoryImage.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/BMICDevice.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
// The carrier of the drive named in the selector's top byte.
constexpr uint32_t kCarrierFlash = 0x10000;

class WriteFlashDriveDrayleFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result;
        const Common::shared_ptr<Core::Device> controller = DriveArrayController(device);
        if (!controller) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            result.SetUnavailableReasonComment("The drive is not attached to an array controller");
        } else if (!IsFlashCacheFamily(*controller)) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_SUPPORTED);
            result.SetUnavailableReasonComment("The operation is only supported for FW families QUINDOR and PELVANE");
        } else if (!device->HasAttributeValue(ATTR_NAME_CARRIER_AUTHENTICATION_STATUS,
                                              ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_OK)) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_CARRIER_AUTHENTICATION_STATUS_NOT_OK);
            result.SetUnavailableReasonComment(
                "The carrier authentication status is not OK - pPhysicalDriveStatus->bDriveAuthenticati");
        }
        return result;
    }
};

}  // namespace

WriteFlashDriveDrayle::WriteFlashDriveDrayle() : Core::DeviceOperation(kRunMask) {}

WriteFlashDriveDrayle::~WriteFlashDriveDrayle() = default;

std::string WriteFlashDriveDrayle::GetName() const
{
    return OPERATION_WRITE_FLASH_DRIVE_DRAYLE;
}

int WriteFlashDriveDrayle::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> WriteFlashDriveDrayle::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteFlashDriveDrayleFilter());
}

Common::shared_ptr<Core::Capability> WriteFlashDriveDrayle::GetCapability(Common::shared_ptr<Core::Device>)
{
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    root->AddCapability(FirmwareFileClass());
    return root;
}

Core::OperationReturn WriteFlashDriveDrayle::visit(Schema::PhysicalDrive& drive)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const MemoryImage image = RequiredImageArgument(*this, result);
    if (!result.IsSuccess()) {
        return result;
    }
    unsigned short number = 0;
    Common::StringToUInt16(number, drive.GetAttributeText(ATTR_NAME_DEVICE_NUMBER));
    const Common::shared_ptr<Core::Device> controller = DriveArrayController(drive.GetSharedThis());
    auto* device = dynamic_cast<BMICDevice*>(controller.get());
    if (device == nullptr) {
        return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }
    SendImage<FlashDriveDrayleTrait>(*device, image, PhysicalDriveSelector(number) | kCarrierFlash,
                                     PhysicalDriveIndexHigh(number), result);
    return result;
}

}  // namespace Operations
