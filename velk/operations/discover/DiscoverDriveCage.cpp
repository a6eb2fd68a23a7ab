/*
 * Builds drive cages under a storage enclosure from the controller's bus-parameter replies. The
 * visit walks the enclosure's bus map and sends one SENSE BUS PARAMETERS per entry. Each answered
 * reply becomes a cage: its connector name, drive map and identity texts all come from that same
 * reply buffer. The controller's long-name flag is looked up once per visit and decides how the
 * connector is read.
 */
#include "velk/operations/discover/DiscoverDriveCage.h"

#include <utility>
#include <vector>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/DriveMapInstances.h"
#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/EnclosurePaths.h"
#include "velk/operations/discover/DriveMapSets.h"
#include "velk/schema/DriveCage.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/StorageEnclosure.h"

namespace Operations {

namespace {

using BusParameters = SenseControllerCommand<SenseBusParametersTrait>;

// Byte offsets and widths into the SENSE BUS PARAMETERS reply, read by ReplyText and ReplyByte
// below.
constexpr std::size_t kVendorId = 8;
constexpr std::size_t kVendorIdWidth = 8;
constexpr std::size_t kProductId = 16;
constexpr std::size_t kProductIdWidth = 16;
constexpr std::size_t kFirmwareRevision = 32;
constexpr std::size_t kFirmwareRevisionWidth = 4;
constexpr std::size_t kDriveBays = 266;

// Whether the controller of the enclosure names its connectors with long names.
bool HasLongConnectorNames(Schema::StorageEnclosure& enclosure)
{
    // A parentless enclosure has no controller to ask, so short connector names are assumed; the
    // same holds when the search finds no controller.
    const Common::shared_ptr<Core::Device> parent = enclosure.GetParent();
    const Common::shared_ptr<Core::Device> controller = parent ? FindParentController(parent) : parent;
    return controller && controller->IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
}

// The texts published on the cage, in order; an empty one is left out.
std::vector<std::pair<const char*, std::string>> CageTexts(const BusParameters& bus)
{
    const auto& reply = bus.GetBuffer();
    return {
        {ATTR_NAME_PRODUCT_ID, ReplyText(reply, kProductId, kProductIdWidth)},
        {ATTR_NAME_VENDOR_ID, ReplyText(reply, kVendorId, kVendorIdWidth)},
        {ATTR_NAME_FIRMWARE_REVISION, ReplyText(reply, kFirmwareRevision, kFirmwareRevisionWidth)},
        {ATTR_NAME_DRIVE_BAYS, Common::ByteToString(ReplyByte(reply, kDriveBays))},
        {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
    };
}

}  // namespace

DiscoverDriveCage::DiscoverDriveCage() = default;

DiscoverDriveCage::~DiscoverDriveCage() = default;

std::string DiscoverDriveCage::GetName() const
{
    return OPERATION_DISCOVER_DRIVE_CAGES;
}

Core::OperationReturn DiscoverDriveCage::visit(Schema::StorageEnclosure& enclosure)
{
    const bool longNames = HasLongConnectorNames(enclosure);
    for (const Schema::StorageEnclosure::BusEntry& entry : enclosure.GetBusMap()) {
        // The first value of the entry goes in the low byte and the second is shifted to bits 8
        // and up. Because << binds tighter than |, an entry (3, 1) gives 0x103, that is 259.
        BusParameters bus(static_cast<uint32_t>(entry.second) << 8 | entry.first);
        // An unanswered position is skipped and leaves the success status unchanged.
        if (!bus.Send(enclosure)) {
            continue;
        }
        const auto& reply = bus.GetBuffer();
        const std::string port = EnclosurePort(reply, longNames);
        PhysicalDriveMap drives(enclosure);
        AddDrives(drives, DriveMaps::BusParametersMap200(enclosure, reply));
        Common::shared_ptr<Core::Device> cage(new Schema::DriveCage(entry.first, entry.second, port, drives));
        // The attributes are set in CageTexts order, before PublishChild attaches the cage.
        for (const auto& [name, text] : CageTexts(bus)) {
            PublishInitialAttribute(*cage, name, Core::AttributeValue(text));
        }
        PublishChild(enclosure, cage);
    }
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

}  // namespace Operations
