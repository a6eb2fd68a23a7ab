#include "velk/operations/write/WriteDeviceBlink.h"

#include <string>

#include "velk/core/DeviceFinder.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/operations/write/WriteDeviceBlinkFilter.h"
#include "velk/schema/Array.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/DriveCage.h"
#include "velk/schema/LogicalDrive.h"
#include "velk/schema/OperationArguments.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/StorageEnclosure.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
constexpr int kUpward = 1;
constexpr int kDownward = 2;

using DevicePtr = Common::shared_ptr<Core::Device>;

WriteDeviceBlink::DeviceList FindAllOfType(DevicePtr start, const std::string& type, int direction)
{
    WriteDeviceBlink::DeviceList devices;
    if (start) {
        Core::DeviceFinder finder(start);
        finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_TYPE, type));
        finder.FindAll(devices, direction);
    }
    return devices;
}

// Byte by byte over the shorter of the two maps.
void OrInto(DriveMap& target, const DriveMap& source)
{
    const size_t count = target.GetSize() < source.GetSize() ? target.GetSize() : source.GetSize();
    for (size_t i = 0; i < count; ++i) {
        target.GetBytes()[i] |= source.GetBytes()[i];
    }
}

bool SetsDriveZero(Core::Device& controller)
{
    const std::string family = controller.GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY);
    return family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SAS ||
           family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_WEMBRIN ||
           family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MARROWEN;
}

// A drive that the controller does not light through a port in HBA mode.
bool IsUnlitOnHbaPort(Core::Device& controller, Core::Device& drive)
{
    return !HasHbaModeLedSupport(controller) && IsMixedMode(controller) && HangsOnHbaModePort(drive);
}

// A visit reached without the controller that would carry its commands.
Core::OperationReturn WithoutController()
{
    return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
}

}  // namespace

WriteDeviceBlink::WriteDeviceBlink() : Core::DeviceOperation(kRunMask) {}

WriteDeviceBlink::~WriteDeviceBlink() = default;

std::string WriteDeviceBlink::GetName() const
{
    return OPERATION_WRITE_DEVICE_BLINK;
}

int WriteDeviceBlink::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> WriteDeviceBlink::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteDeviceBlinkFilter());
}

Common::shared_ptr<Core::Capability> WriteDeviceBlink::GetCapability(Common::shared_ptr<Core::Device> /*device*/)
{
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> interval = OpenClass(ATTR_NAME_BLINK_INTERVAL, ATTR_VALUE_INSTANCE_TYPE_TIME);
    PublishValue(*interval, ATTR_NAME_MAXIMUM_VALUE, std::string("86400"));
    PublishValue(*interval, ATTR_NAME_MINIMUM_VALUE, std::string("0"));
    interval->AddCapability(ValueInstance("0", true, false));
    root->AddCapability(interval);
    Common::shared_ptr<Core::Capability> concatenate = SingleTextClass(ATTR_NAME_CONCATENATE);
    concatenate->AddCapability(ValueInstance(FlagValue(ATTR_NAME_CONCATENATE, false), true, false));
    concatenate->AddCapability(ValueInstance(FlagValue(ATTR_NAME_CONCATENATE, true), false, false));
    root->AddCapability(concatenate);
    return root;
}

WriteDeviceBlink::DeviceList WriteDeviceBlink::FindControllerPorts(Common::shared_ptr<Core::Device> controller)
{
    return FindAllOfType(controller, ATTR_VALUE_TYPE_PORT, kDownward);
}

void WriteDeviceBlink::ExcludeHbaPortDrives(Common::shared_ptr<Core::Device> device,
                                            const PhysicalDriveMap& requested, PhysicalDriveMap& target)
{
    DevicePtr controller = Core::FindEnclosingArrayController(device);
    if (!controller || !IsMixedMode(*controller)) {
        target.Assign(requested);
        return;
    }
    const DeviceList drives = FindAllOfType(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, kDownward);
    for (size_t number = 0; number < requested.GetBitCount(); ++number) {
        if (!requested.IsBitSet(number)) {
            continue;
        }
        const std::string text = std::to_string(number);
        bool unlit = false;
        for (const DevicePtr& drive : drives) {
            if (drive->GetAttributeText(ATTR_NAME_DEVICE_NUMBER) == text) {
                unlit = IsUnlitOnHbaPort(*controller, *drive);
                break;
            }
        }
        if (!unlit) {
            target.SetBit(number);
        }
    }
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::ArrayController& controller)
{
    PhysicalDriveMap map(controller);
    for (const DevicePtr& found :
         FindAllOfType(controller.GetSharedThis(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE, kDownward)) {
        auto* drive = dynamic_cast<Schema::PhysicalDrive*>(found.get());
        if (drive != nullptr && !IsUnlitOnHbaPort(controller, *drive)) {
            map.SetBit(drive->GetDeviceNumber());
        }
    }
    if (SetsDriveZero(controller)) {
        map.SetBit(0);
    }
    Core::OperationReturn result;
    return BlinkDrives(result, controller, map);
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::Array& array)
{
    if (!Core::FindEnclosingArrayController(array.GetSharedThis())) {
        return WithoutController();
    }
    PhysicalDriveMap map(array);
    map.Assign(array.GetDataDriveMap());
    OrInto(map, array.GetSpareDriveMap());
    Core::OperationReturn result;
    return BlinkDrives(result, array, map);
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::LogicalDrive& drive)
{
    DevicePtr self = drive.GetSharedThis();
    DevicePtr parent = self ? self->GetParent() : DevicePtr();
    DevicePtr found;
    if (parent) {
        Core::DeviceFinder finder(parent);
        finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY));
        found = finder.Find(kUpward);
    }
    auto* array = dynamic_cast<Schema::Array*>(found.get());
    if (array == nullptr || !Core::FindEnclosingArrayController(self)) {
        return WithoutController();
    }
    PhysicalDriveMap map(drive);
    map.Assign(array->GetDataDriveMap());
    if (drive.HasAttribute(ATTR_NAME_RAID) && drive.GetAttributeText(ATTR_NAME_RAID) != ATTR_VALUE_RAID_0) {
        OrInto(map, array->GetSpareDriveMap());
    }
    Core::OperationReturn result;
    return BlinkDrives(result, drive, map);
}

Core::OperationReturn WriteDeviceBlink::BlinkOffHbaPorts(Common::shared_ptr<Core::Device> device, BMICDevice& route,
                                                        const PhysicalDriveMap& requested)
{
    PhysicalDriveMap map(route);
    ExcludeHbaPortDrives(device, requested, map);
    Core::OperationReturn result;
    return BlinkDrives(result, route, map);
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::DriveCage& cage)
{
    DevicePtr self = cage.GetSharedThis();
    if (!Core::FindEnclosingArrayController(self)) {
        return WithoutController();
    }
    PhysicalDriveMap requested(cage);
    requested.Assign(cage.GetPhysicalDriveMap());
    return BlinkOffHbaPorts(self, cage, requested);
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::StorageEnclosure& enclosure)
{
    DevicePtr self = enclosure.GetSharedThis();
    if (!Core::FindEnclosingArrayController(self)) {
        return WithoutController();
    }
    PhysicalDriveMap requested(enclosure);
    for (const DevicePtr& found : FindAllOfType(self, ATTR_VALUE_TYPE_DRIVE_CAGE, kDownward)) {
        if (auto* cage = dynamic_cast<Schema::DriveCage*>(found.get())) {
            OrInto(requested, cage->GetPhysicalDriveMap());
        }
    }
    return BlinkOffHbaPorts(self, enclosure, requested);
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::PhysicalDrive& drive)
{
    DevicePtr controller = Core::FindEnclosingArrayController(drive.GetSharedThis());
    if (!controller) {
        return WithoutController();
    }
    PhysicalDriveMap requested(drive);
    requested.SetBit(drive.GetDeviceNumber());
    return BlinkOffHbaPorts(controller, drive, requested);
}

}  // namespace Operations
