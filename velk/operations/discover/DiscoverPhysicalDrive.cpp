/*
 * Publishes the physical drives of an array controller, or of a drive cage under one, each with a
 * drive-type code giving its role. A visit sends IDENTIFY CONTROLLER and builds a cage map of
 * boxed drives. It then gathers the drives held by arrays without logical drives and by configured
 * logical drives, and derives the unassigned and transient drives from these. Each drive number
 * placed at this device that has a role is published. Drives the controller lists under the
 * tape-drive kind are checked separately and may be published as unsupported for RAID. All working
 * maps take the controller's size from the BMIC side given to RoleMaps.
 */
#include "velk/operations/discover/DiscoverPhysicalDrive.h"

#include "velk/operations/discover/AdapterDomainWalk.h"

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/DriveMapInstances.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/ConfiguredLogicalDriveCount.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/BoxDrives.h"
#include "velk/operations/discover/ConfiguredLogicalDriveWalk.h"
#include "velk/operations/discover/DriveMapSets.h"
#include "velk/schema/Array.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/DriveCage.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/PhysicalDeviceAddressMap.h"

namespace Operations {

namespace {

using Identify = Schema::ArrayController::IdentifyReply;

constexpr std::size_t kSpecialInquiryDeviceType = 280;
constexpr uint8_t kDirectAccessBlockDevice = 0;
constexpr uint8_t kZonedBlockDevice = 20;
constexpr std::size_t kKnownDiskField = 2;

// Drive-type codes of a new drive.
enum DriveTypeCode : int {
    // The codes go into the PhysicalDrive constructor; the role maps decide which code a drive
    // gets.
    kData = 0,
    kSpare = 1,
    kUnassigned = 2,
    kHbaMode = 3,
    kHbaModePending = 4,
    kArrayData = 5,
    kArraySpare = 6,
    kUnsupportedForRaid = 7,
};

// The working maps of one visit, all of the controller's size.
struct RoleMaps {
    explicit RoleMaps(BMICDevice& bmic)
        : cage(bmic), ldData(bmic), ldOriginal(bmic), ldSpare(bmic), ldStatus(bmic), arrayData(bmic),
          arraySpare(bmic), unassigned(bmic)
    {
    }

    // For a controller visit, the drives in any present box; for a cage visit, the cage's own
    // drives.
    PhysicalDriveMap cage;
    // The ld maps come from the configured logical drives and the array maps from arrays without
    // logical drives. unassigned is filled last, by DeriveRoles.
    PhysicalDriveMap ldData;
    PhysicalDriveMap ldOriginal;
    PhysicalDriveMap ldSpare;
    PhysicalDriveMap ldStatus;
    PhysicalDriveMap arrayData;
    PhysicalDriveMap arraySpare;
    PhysicalDriveMap unassigned;
};

// The data and spare drives of the arrays that hold no logical drive.
void CollectArrayDrives(const Common::shared_ptr<Core::Device>& controller, RoleMaps& maps)
{
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_ARRAY))));
    Core::DeviceFinder::DeviceList arrays;
    finder.FindAll(arrays, 2);
    for (const Common::shared_ptr<Core::Device>& device : arrays) {
        const auto* array = dynamic_cast<const Schema::Array*>(device.get());
        // An array that holds any logical drive is skipped, leaving its drives to the
        // logical-drive walk.
        if (array == nullptr || HasDrives(array->GetLogicalDriveMap())) {
            continue;
        }
        AddDrives(maps.arrayData, array->GetDataDriveMap());
        AddDrives(maps.arraySpare, array->GetSpareDriveMap());
    }
}

// The data, original, spare and status drives of the configured logical drives.
void CollectLogicalDriveMaps(BMICDevice& bmic, const Identify& identify, RoleMaps& maps,
                             Core::OperationReturn& result)
{
    WalkConfiguredLogicalDrives(
        bmic, ConfiguredLogicalDriveCount(identify), result,
        [&](uint16_t number, LogicalDriveConfig& config, LogicalDriveStatus& status) {
            // An unconfigured logical drive adds nothing to any map.
            if (!IsConfigured(config)) {
                return false;
            }
            AddDrives(maps.ldData, DriveMaps::LogicalDriveConfigMap46(bmic, config));
            AddDrives(maps.ldSpare, DriveMaps::LogicalDriveConfigMap52(bmic, config));
            AddDrives(maps.ldStatus, DriveMaps::LogicalDriveStatusMap494(bmic, status));
            // Only a logical drive with an original configuration has that configuration read. Its
            // data drives go to ldOriginal, and DeriveRoles later removes any of them that still
            // hold a current role.
            if (HasOriginalConfiguration(config)) {
                // A failure of this read is reported through result, which the caller checks after
                // the walk.
                const LogicalDriveConfig original = ReadOriginalConfiguration(bmic, number, result);
                if (IsConfigured(original)) {
                    AddDrives(maps.ldOriginal, DriveMaps::LogicalDriveConfigMap46(bmic, original));
                }
            }
            return true;
        });
}

// Which drives have no role: identify map A without map B and without every
// drive a logical drive or an array holds; and which drives only the
// original configuration of a transforming logical drive still holds.
void DeriveRoles(BMICDevice& bmic, const Identify& identify, RoleMaps& maps)
{
    AddDrives(maps.unassigned, DriveMaps::IdentifyControllerMap18(bmic, identify));
    // Removing every held drive leaves unassigned holding only free drives. It also leaves in
    // ldOriginal only the drives that the original configuration alone holds. Example: a drive in
    // both the original and ldData drops out of ldOriginal, while a drive only in the original
    // stays and becomes a transient data drive.
    for (const PhysicalDriveMap* taken : {&maps.ldData, &maps.arrayData, &maps.ldSpare, &maps.arraySpare}) {
        RemoveDrives(maps.unassigned, *taken);
        RemoveDrives(maps.ldOriginal, *taken);
    }
    RemoveDrives(maps.unassigned, DriveMaps::IdentifyControllerMap31(bmic, identify));
    // Drives set in the logical-drive status map are also removed from ldOriginal.
    RemoveDrives(maps.ldOriginal, maps.ldStatus);
}

// An attribute when the controller has it, else the HBA-mode flag.
bool IsModeHba(const Core::Device& controller, const char* name, const char* hbaValue)
{
    // A controller that reports the attribute decides by its value alone. The HBA-mode flag is
    // consulted only when the attribute is absent.
    if (controller.HasAttribute(name)) {
        return controller.HasAttributeValue(name, hbaValue);
    }
    return IsFlagTrue(controller, ATTR_NAME_HBA_MODE_ENABLED);
}

// Drives under the controller lie outside every present box; drives under
// a cage inside its map.
bool IsPlacedHere(const std::string& type, const PhysicalDriveMap& cage, std::size_t number)
{
    // A controller publishes only drives outside every box, and a cage only the drives in its own
    // map, so a boxed drive is left to its cage. Any other device type places nothing.
    if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
        return !cage.IsBitSet(number);
    }
    return type == ATTR_VALUE_TYPE_DRIVE_CAGE && cage.IsBitSet(number);
}

// The drive for number c, or nothing when c has no role.
Schema::PhysicalDrive* MakeDrive(const RoleMaps& maps, uint16_t c, const std::string& address, bool hbaMode,
                                 bool hbaModePending)
{
    // The order of checks sets precedence: a data role beats a spare role, and either beats
    // unassigned. An array role picks the array code, so a drive set in both ldData and arrayData
    // gets kArrayData.
    if (maps.ldData.IsBitSet(c) || maps.arrayData.IsBitSet(c) || maps.ldOriginal.IsBitSet(c)) {
        auto* drive = new Schema::PhysicalDrive(address, c, maps.arrayData.IsBitSet(c) ? kArrayData : kData);
        if (maps.ldOriginal.IsBitSet(c)) {
            drive->AddAttribute(Common::pair<std::string, Core::AttributeValue>(
                ATTR_NAME_TRANSIENT_DATA_DRIVE, Core::AttributeValue(ATTR_VALUE_TRANSIENT_DATA_DRIVE_TRUE)));
        }
        return drive;
    }
    if (maps.ldSpare.IsBitSet(c) || maps.arraySpare.IsBitSet(c)) {
        auto* drive = new Schema::PhysicalDrive(address, c, maps.arraySpare.IsBitSet(c) ? kArraySpare : kSpare);
        // A spare is marked active when it is set in the logical-drive status map.
        drive->AddAttribute(Common::pair<std::string, Core::AttributeValue>(
            ATTR_NAME_IS_ACTIVE_SPARE, Core::AttributeValue(maps.ldStatus.IsBitSet(c) ? ATTR_VALUE_IS_ACTIVE_SPARE_TRUE
                                                                                      : ATTR_VALUE_IS_ACTIVE_SPARE_FALSE)));
        return drive;
    }
    if (maps.unassigned.IsBitSet(c)) {
        // An unassigned drive takes the HBA-mode code first, then the pending code, and otherwise
        // plain unassigned.
        return new Schema::PhysicalDrive(address, c,
                                         hbaMode ? kHbaMode : (hbaModePending ? kHbaModePending : kUnassigned));
    }
    return nullptr;
}

// Disks the controller lists only as not usable for RAID (under the
// tape-drive kind): published when the special inquiry reports a block
// device and the controller's identify data knows the disk.
void DiscoverUnsupportedDrives(const Core::DeviceOperation& operation, Schema::ArrayController& controller,
                               Core::Device& device, BMICDevice& bmic, const std::string& type,
                               const PhysicalDriveMap& cage)
{
    Core::SysMod::PhysicalDeviceAddressMap addresses(AdapterDomainWalk(operation, controller));
    for (auto it = addresses.begin(Core::SysMod::KindTapeDrive); it != addresses.end(Core::SysMod::KindTapeDrive);
         ++it) {
        const std::string address = *it;
        const uint16_t number = Core::SysMod::GetDeviceNumber(address);
        // The same placement rule as the main loop keeps these disks under the controller or under
        // the cage holding them.
        if (!IsPlacedHere(type, cage, number)) {
            continue;
        }
        SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0> inquiry(number);
        if (!inquiry.Send(bmic)) {
            continue;
        }
        // Only the low seven bits of the type byte are compared, against the direct-access and
        // zoned block device codes.
        const uint8_t deviceType = ReplyByte(inquiry.GetBuffer(), kSpecialInquiryDeviceType) & 0x7F;
        if (deviceType != kDirectAccessBlockDevice && deviceType != kZonedBlockDevice) {
            continue;
        }
        Common::copy_ptr<unsigned char> identify;
        Schema::PhysicalDrive::ReadIdentifyPhysicalDrive(controller.GetSharedThis(), controller, number, identify);
        // Whether the disk is published depends only on this identify field being nonzero.
        if (ReplyShort(identify, kKnownDiskField) != 0) {
            // These disks go straight through DevicePublisher rather than through PublishChild.
            Core::DevicePublisher::PublishDevice(
                device, Common::shared_ptr<Core::Device>(new Schema::PhysicalDrive(address, number, kUnsupportedForRaid)));
        }
    }
}

}  // namespace

DiscoverPhysicalDrive::DiscoverPhysicalDrive() = default;

DiscoverPhysicalDrive::~DiscoverPhysicalDrive() = default;

std::string DiscoverPhysicalDrive::GetName() const
{
    return OPERATION_DISCOVER_PHYSICAL_DRIVES;
}

Core::OperationReturn DiscoverPhysicalDrive::visit(Schema::ArrayController& controller)
{
    return DiscoverDrives(controller, controller);
}

Core::OperationReturn DiscoverPhysicalDrive::visit(Schema::DriveCage& cage)
{
    return DiscoverDrives(cage, cage);
}

Core::OperationReturn DiscoverPhysicalDrive::DiscoverDrives(Core::Device& device, BMICDevice& bmic) const
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    SenseControllerCommand<IdentifyControllerTrait> identifyCommand;
    SendCommandAndPublishStatus(identifyCommand, bmic, result);
    // A failed IDENTIFY CONTROLLER returns its status before any map is built.
    if (!result.IsSuccess()) {
        return result;
    }
    const Identify& identify = identifyCommand.GetBuffer();
    RoleMaps maps(bmic);

    const std::string type = device.GetAttributeText(ATTR_NAME_TYPE);
    // A cage visit starts from the cage's own map. A controller visit marks every boxed drive, so
    // that it can leave them to the cages.
    if (type == ATTR_VALUE_TYPE_DRIVE_CAGE) {
        auto* cage = dynamic_cast<Schema::DriveCage*>(&device);
        if (cage != nullptr) {
            AddDrives(maps.cage, cage->GetPhysicalDriveMap());
        }
    } else {
        CollectBoxDrives(bmic, identify, maps.cage);
    }

    const Common::shared_ptr<Core::Device> enclosing = Core::FindEnclosingArrayController(device.GetSharedThis());
    auto* controller = dynamic_cast<Schema::ArrayController*>(enclosing.get());
    // When no array controller encloses the device, nothing is published and the visit returns the
    // identify result.
    if (controller == nullptr) {
        return result;
    }
    CollectArrayDrives(enclosing, maps);
    CollectLogicalDriveMaps(bmic, identify, maps, result);
    // A failure in the logical-drive walk stops the visit before any drive is published.
    if (!result.IsSuccess()) {
        return result;
    }
    DeriveRoles(bmic, identify, maps);

    const bool hbaMode = IsModeHba(*controller, ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA);
    const bool hbaModePending =
        IsModeHba(*controller, ATTR_NAME_PENDING_CONTROLLER_MODE, ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA);

    Core::SysMod::PhysicalDeviceAddressMap addresses(AdapterDomainWalk(*this, *controller));
    // Every map has the controller's size, so the unassigned map's byte count times eight bounds
    // the drive numbers of all of them.
    const std::size_t numbers = maps.unassigned.GetSize() * 8;
    for (std::size_t n = 0; n < numbers; ++n) {
        const auto c = static_cast<uint16_t>(n);
        if (!IsPlacedHere(type, maps.cage, c)) {
            continue;
        }
        // candidate tests the same maps that MakeDrive tests, so MakeDrive does not return null
        // for any number that passes here.
        const bool candidate = maps.ldData.IsBitSet(c) || maps.arrayData.IsBitSet(c) ||
                               maps.ldOriginal.IsBitSet(c) || maps.ldSpare.IsBitSet(c) ||
                               maps.arraySpare.IsBitSet(c) || maps.unassigned.IsBitSet(c);
        if (!candidate) {
            continue;
        }
        std::string address = addresses.findByNumber(c);
        // A number missing from the walked map is queried again at the controller. The drive is
        // published with whatever address is left after that query, even an empty one.
        if (address.empty()) {
            addresses.requeryDevice(address, *controller, c, Core::SysMod::KindPhysicalDrive);
        }
        PublishChild(device, Common::shared_ptr<Core::Device>(MakeDrive(maps, c, address, hbaMode, hbaModePending)));
    }

    // Runs after the main loop and is limited by the same cage map; its result does not change the
    // visit's status.
    DiscoverUnsupportedDrives(*this, *controller, device, bmic, type, maps.cage);
    return result;
}

}  // namespace Operations
