/*
 * Publishes the logical drive children of an array. On a normal pass, each entry that array
 * discovery stored on the array becomes a logical drive with that entry's number and address. When
 * the re-enumeration named this array as its source, the array's logical-drive bitmap is walked
 * instead. Each set bit's address is then looked up in a new address map built at the enclosing
 * array controller.
 */
#include "velk/operations/discover/DiscoverLogicalDrive.h"

#include "velk/core/DeviceFinder.h"
#include "velk/operations/discover/ControllerLogicalDevices.h"
#include "velk/schema/Array.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/LogicalDrive.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/LogicalDeviceAddressMap.h"

namespace Operations {

DiscoverLogicalDrive::DiscoverLogicalDrive() = default;

DiscoverLogicalDrive::~DiscoverLogicalDrive() = default;

std::string DiscoverLogicalDrive::GetName() const
{
    return OPERATION_DISCOVER_LOGICAL_DRIVES;
}

// True only when a re-enumeration context exists, carries a source device id, and that id equals
// the array's unique id. With no context, as on a full discovery, it is false.
bool DiscoverLogicalDrive::StartedAt(Schema::Array& array) const
{
    const Common::shared_ptr<Core::ReenumerateContext> context = GetReenumerateContext();
    return context && context->HasParameter(ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID) &&
           context->GetParameter(ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID) ==
               array.GetAttributeText(ATTR_NAME_UNIQUE_ID);
}

Core::OperationReturn DiscoverLogicalDrive::visit(Schema::Array& array)
{
    const Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!StartedAt(array)) {
        for (const _LogicalDriveEntry& entry : array.GetLogicalDriveEntries()) {
            PublishChild(array, Common::shared_ptr<Core::Device>(new Schema::LogicalDrive(entry.number, entry.address)));
        }
        return result;
    }
    // With no parent or no enclosing array controller, nothing is published and the visit still
    // succeeds.
    const Common::shared_ptr<Core::Device> parent = array.GetParent();
    auto* controller = dynamic_cast<Schema::ArrayController*>(
        parent ? Core::FindEnclosingArrayController(parent).get() : nullptr);
    if (controller == nullptr) {
        return result;
    }
    Core::SysMod::LogicalDeviceAddressMap addresses(*controller, ControllerLogicalDevices(*this, *controller));
    const LogicalDriveMap& map = array.GetLogicalDriveMap();
    // Each map byte holds eight drive numbers, so a 4-byte map covers bits 0 through 31. A set bit
    // k means logical drive k exists.
    for (std::size_t k = 0; k < map.GetSize() * 8; ++k) {
        if (!map.IsBitSet(k)) {
            continue;
        }
        const auto number = static_cast<uint16_t>(k);
        const auto found = addresses.find(number);
        // A number missing from the controller's address map still gets a logical drive, with an
        // empty address.
        const std::string address = found != addresses.end() ? found->second : std::string();
        PublishChild(array, Common::shared_ptr<Core::Device>(new Schema::LogicalDrive(number, address)));
    }
    return result;
}

}  // namespace Operations
