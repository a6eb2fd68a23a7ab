/*
 * Packs a requery request for one device number into a PERFORM DEVICE MANAGEMENT record and sends
 * it to the controller. Each visit finds the target's device number and passes it to SendRequery.
 * The controller itself sends -1, and so does a device without a device-number attribute.
 * SendRequery writes an action word and that number into the record and sends it through the
 * device's BMIC side. The filter makes the operation unavailable unless the controller found above
 * the device declares the requery command.
 */
#include "velk/operations/drive/RequeryPhysicalDevice.h"

#include <cstdint>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Conversions.h"
#include "velk/core/Filter.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/Expander.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/BMICDevice.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
constexpr uint32_t kRequeryAction = 1;
constexpr int kEveryDevice = -1;

// A device's own number, -1 when it carries none.
int DeviceNumberOf(const Core::Device& device)
{
    // The number is parsed from the attribute text, so a device numbered "5" sends 5; a device
    // without the attribute falls back to -1, the same value the controller visit uses for every
    // device.
    return device.HasAttribute(ATTR_NAME_DEVICE_NUMBER)
               ? Common::StringToInt32(device.GetAttributeText(ATTR_NAME_DEVICE_NUMBER))
               : kEveryDevice;
}

class RequeryPhysicalDeviceFilter : public Core::Filter {
public:
    // Allowed where the controller above the device declares the command.
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result;
        const Common::shared_ptr<Core::Device> controller = FindParentController(device);
        // A device with no controller above it is refused the same way as one whose controller
        // lacks the flag.
        if (!controller || !controller->IsAttributeTrue(ATTR_NAME_REQUERY_COMMAND_SUPPORTED)) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_COMMAND_UNSUPPORTED);
        }
        return result;
    }
};

}  // namespace

RequeryPhysicalDevice::RequeryPhysicalDevice() : Core::DeviceOperation(kRunMask) {}

RequeryPhysicalDevice::~RequeryPhysicalDevice() = default;

std::string RequeryPhysicalDevice::GetName() const
{
    return OPERATION_REQUERY_PHYSICAL_DEVICE;
}

int RequeryPhysicalDevice::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> RequeryPhysicalDevice::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new RequeryPhysicalDeviceFilter());
}

Core::OperationReturn RequeryPhysicalDevice::visit(Schema::ArrayController& controller)
{
    return SendRequery(controller.GetSharedThis(), kEveryDevice);
}

Core::OperationReturn RequeryPhysicalDevice::visit(Schema::SEP& sep)
{
    return SendRequery(sep.GetSharedThis(), DeviceNumberOf(sep));
}

Core::OperationReturn RequeryPhysicalDevice::visit(Schema::Expander& expander)
{
    return SendRequery(expander.GetSharedThis(), DeviceNumberOf(expander));
}

Core::OperationReturn RequeryPhysicalDevice::visit(Schema::PhysicalDrive& drive)
{
    return SendRequery(drive.GetSharedThis(), DeviceNumberOf(drive));
}

Core::OperationReturn RequeryPhysicalDevice::SendRequery(Common::shared_ptr<Core::Device> device, int deviceNumber)
{
    // The result starts as success and changes only through SendCommandAndPublishStatus, so a
    // device that sends nothing still reports success.
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Common::copy_ptr<PerformDeviceManagementTrait::Record> data(PerformDeviceManagementTrait::Record{});
    unsigned char* bytes = data.get()->bytes;
    const uint32_t number = static_cast<uint32_t>(deviceNumber);
    // Both words are written little-endian, byte by byte: action 1 gives 01 00 00 00 in bytes 0-3;
    // device 5 gives 05 00 00 00 in bytes 4-7, and -1 converts to 0xFFFFFFFF, giving FF FF FF FF.
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(kRequeryAction >> (8 * i));
        bytes[4 + i] = static_cast<unsigned char>(number >> (8 * i));
    }
    SetControllerCommand<PerformDeviceManagementTrait> command(data);
    // When the device is not a BMICDevice the cast yields null, the command is built but never
    // sent, and the success result is returned unchanged.
    if (auto* bmic = dynamic_cast<BMICDevice*>(device.get())) {
        SendCommandAndPublishStatus(command, *bmic, result);
    }
    return result;
}

}  // namespace Operations
