/*
 * On an array controller or drive cage, sends IDENTIFY CONTROLLER and then builds a map of device
 * numbers: the cage's drives on a cage visit, the box drives on a controller visit. It then walks
 * the tape-kind addresses of the enclosing controller's domain. The map selects opposite sets: a
 * controller visit takes numbers outside the box map, and a cage visit takes numbers inside the
 * cage map. A candidate is published only if a special inquiry succeeds and reports a tape type. A
 * successful drive identify adds its placement.
 */
#include "velk/operations/discover/DiscoverTapeDrive.h"

#include "velk/operations/discover/AdapterDomainWalk.h"

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/DriveMap.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/BoxDrives.h"
#include "velk/operations/discover/DriveMapSets.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/DriveCage.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/TapeDrive.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/PhysicalDeviceAddressMap.h"

namespace Operations {

namespace {

// IDENTIFY CONTROLLER: how many drives a port carries (high nibble).
constexpr std::size_t kDrivesPerPort = 53;
// Each cage spans sixteen consecutive device numbers.
constexpr uint16_t kCageDrives = 16;

// PASS-THROUGH SPECIAL INQUIRY: the device type the controller gives the
// device, and the types taken for tape drives (sequential-access,
// write-once, optical memory).
constexpr std::size_t kSpecialInquiryDeviceType = 280;
constexpr uint8_t kTapeDeviceTypes[] = {1, 4, 7};

bool IsTapeDeviceType(uint8_t type)
{
    for (const uint8_t tape : kTapeDeviceTypes) {
        // The top bit is masked off before comparing. For example, 0x81 counts as type 1.
        if ((type & 0x7F) == tape) {
            return true;
        }
    }
    return false;
}

// The device numbers of the cage: with a drives-per-port count, the 16 from
// the cage's first (its bus and cage index bytes give it), else the cage's
// own map.
void CollectCageDrives(const Schema::DriveCage& cage, const Schema::ArrayController::IdentifyReply& identify,
                       PhysicalDriveMap& drives)
{
    // A zero byte means there is no drives-per-port count, so the cage's own drive map is used.
    const uint8_t perPort = ReplyByte(identify, kDrivesPerPort);
    if (perPort == 0) {
        AddDrives(drives, cage.GetPhysicalDriveMap());
        return;
    }
    // Example: a byte of 0x20 gives 2 drives per port; with bus 1 and cage 1 that is (2 * 1 + 1) *
    // 16 = 48, so numbers 48 to 63 are set. The product is cast to 8 bits.
    const auto first = static_cast<uint8_t>(((perPort >> 4) * cage.GetBusIndex() + cage.GetCageIndex()) * kCageDrives);
    for (uint16_t i = 0; i < kCageDrives; ++i) {
        drives.SetBit(first + i);
    }
}

}  // namespace

DiscoverTapeDrive::DiscoverTapeDrive() = default;

DiscoverTapeDrive::~DiscoverTapeDrive() = default;

std::string DiscoverTapeDrive::GetName() const
{
    return OPERATION_DISCOVER_TAPE_DRIVES;
}

Core::OperationReturn DiscoverTapeDrive::visit(Schema::ArrayController& controller)
{
    return DiscoverTapeDrives(controller, controller);
}

Core::OperationReturn DiscoverTapeDrive::visit(Schema::DriveCage& cage)
{
    return DiscoverTapeDrives(cage, cage);
}

Core::OperationReturn DiscoverTapeDrive::DiscoverTapeDrives(Core::Device& device, BMICDevice& bmic) const
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // For a cage, this is the controller above it. That controller supplies the domain walk and
    // the drive identify.
    const Common::shared_ptr<Core::Device> enclosing = Core::FindEnclosingArrayController(device.GetSharedThis());
    SenseControllerCommand<IdentifyControllerTrait> identifyCommand;
    SendCommandAndPublishStatus(identifyCommand, bmic, result);
    // If the identify fails, its status is returned, already published into the result, and no
    // tape is looked for.
    if (!result.IsSuccess()) {
        return result;
    }
    const Schema::ArrayController::IdentifyReply& identify = identifyCommand.GetBuffer();

    // Controller visit: the drives in boxes, which it leaves alone; cage
    // visit: the drives in the cage, which it takes.
    PhysicalDriveMap drives(bmic);
    const auto* cage = dynamic_cast<const Schema::DriveCage*>(&device);
    const bool onController = dynamic_cast<const Schema::ArrayController*>(&device) != nullptr;
    if (cage != nullptr) {
        CollectCageDrives(*cage, identify, drives);
    } else if (onController) {
        CollectBoxDrives(bmic, identify, drives);
    }

    const auto* controller = dynamic_cast<const Schema::ArrayController*>(enclosing.get());
    // Nothing is walked without an enclosing controller, or when the device is neither a cage nor
    // a controller.
    if (controller == nullptr || (cage == nullptr && !onController)) {
        return result;
    }
    Core::SysMod::PhysicalDeviceAddressMap addresses(AdapterDomainWalk(*this, *controller));
    for (auto it = addresses.begin(Core::SysMod::KindTapeDrive); it != addresses.end(Core::SysMod::KindTapeDrive);
         ++it) {
        const std::string address = *it;
        const uint16_t number = Core::SysMod::GetDeviceNumber(address);
        // On a controller visit, numbers in the box map are skipped. On a cage visit, numbers
        // outside the cage map are skipped.
        if (drives.IsBitSet(number) == onController) {
            continue;
        }
        SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0> inquiry(number);
        // A failed inquiry or a non-tape type skips the address silently and leaves the result
        // unchanged.
        if (!inquiry.Send(bmic) || !IsTapeDeviceType(ReplyByte(inquiry.GetBuffer(), kSpecialInquiryDeviceType))) {
            continue;
        }
        Common::copy_ptr<unsigned char> identify;
        const Core::OperationReturn identified =
            Schema::PhysicalDrive::ReadIdentifyPhysicalDrive(enclosing, bmic, number, identify);
        Common::shared_ptr<Schema::TapeDrive> tape(new Schema::TapeDrive(address, number));
        // If the drive identify fails, the tape is still published, only without placement.
        if (identified.IsSuccess()) {
            PublishPlacement(*tape, identify.bytes(), identify.byte_size(), *controller);
        }
        PublishIdentity(*tape, inquiry.GetBuffer().bytes(), inquiry.GetBuffer().byte_size());
        PublishChild(device, tape);
    }
    return result;
}

}  // namespace Operations
