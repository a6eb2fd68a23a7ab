/*
 * Reads IDENTIFY CONTROLLER for the configured logical drive count, then walks each configured
 * logical drive and builds one _ArrayInfo record from its configuration and status drive maps.
 * FindOrAddArrayInfo merges records that share a data drive, and a map from logical drive number
 * to list iterator ties each drive to its array. After the walk, deleted arrays that have no
 * logical drives are added, each array gets the addresses of its logical drives, transient drives
 * used elsewhere are stripped out, and every array is published under the controller.
 */
#include "velk/operations/discover/DiscoverArray.h"

#include <map>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/DriveMapInstances.h"
#include "velk/commands/LogicalDriveCommand.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/ConfiguredLogicalDriveCount.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/ConfiguredLogicalDriveWalk.h"
#include "velk/operations/discover/ControllerLogicalDevices.h"
#include "velk/operations/discover/ControllerStatusFilters.h"
#include "velk/operations/discover/DriveMapSets.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/LogicalDrive.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/LogicalDeviceAddressMap.h"

namespace Operations {

namespace {

// Offset of the two configured bytes that Unconfigure zeroes, at 10 and 11.
constexpr std::size_t kConfiguredField = 10;
constexpr std::size_t kSpareModeByte = 26;  // bit 0 roaming spares, bit 3 accelerated I/O path
constexpr uint8_t kRoamingSpares = 0x01;
constexpr uint8_t kAcceleratedPath = 0x08;

bool IsInRapidParityInitialization(const LogicalDriveStatus& status)
{
    const std::string text = Schema::LogicalDrive::StatusText(*status);
    return text == ATTR_VALUE_STATUS_RPI_IN_PROGRESS || text == ATTR_VALUE_STATUS_RPI_QUEUED;
}

// Only a controller that says it does not support rapid parity
// initialization has such a logical drive written back unconfigured; one
// that says nothing keeps it.
bool RefusesRapidParityInitialization(const Core::Device& controller)
{
    return controller.HasAttributeValue(ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED,
                                        FlagValue(ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED, false));
}

// Writes the configuration back with the configured field zeroed.
void Unconfigure(BMICDevice& bmic, uint16_t number, LogicalDriveConfig config, Core::OperationReturn& result)
{
    // A configuration shorter than 12 bytes has nothing zeroed, yet it is still written back as it
    // is.
    if (config.byte_size() >= kConfiguredField + 2) {
        config.bytes()[kConfiguredField] = 0;
        config.bytes()[kConfiguredField + 1] = 0;
    }
    // The write's status is published into result, which visit checks once the walk is over.
    SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> write(number, config);
    SendCommandAndPublishStatus(write, bmic, result);
}

// The record of one configured logical drive.
_ArrayInfo ReadArrayInfo(Schema::ArrayController& controller, uint16_t number, const LogicalDriveConfig& config,
                         const LogicalDriveStatus& status, Core::OperationReturn& result)
{
    // The controller is used through its BMICDevice base, which gives every drive map its size.
    BMICDevice& bmic = controller;
    _ArrayInfo record(bmic);
    record.logicalDrives.SetBit(number);
    AddDrives(record.dataDrives, DriveMaps::LogicalDriveConfigMap46(bmic, config));
    AddDrives(record.spareDrives, DriveMaps::LogicalDriveConfigMap52(bmic, config));
    AddDrives(record.failedDrives, DriveMaps::LogicalDriveStatusMap1(bmic, status));
    AddDrives(record.secondStatusDrives, DriveMaps::LogicalDriveStatusMap494(bmic, status));

    // When an original configuration exists, its data drives that are not current data drives form
    // the transient set: original data drives {1,2,3} and current {1,2} give transient {3}.
    if (HasOriginalConfiguration(config)) {
        const LogicalDriveConfig original = ReadOriginalConfiguration(bmic, number, result);
        AddDrives(record.transientDataDrives, DriveMaps::LogicalDriveConfigMap46(bmic, original));
        RemoveDrives(record.transientDataDrives, record.dataDrives);
    }
    const uint8_t modes = ReplyByte(config, kSpareModeByte);
    // Roaming (1) requires spare drives as well as bit 0: an array with no spares stays dedicated
    // (0) whatever the byte says.
    record.spareRebuildMode = HasDrives(record.spareDrives) && (modes & kRoamingSpares) != 0 ? 1 : 0;
    // Without I/O bypass support, accelerated stays 0 even when bit 3 is set.
    if (IsFlagTrue(controller, ATTR_NAME_IO_BYPASS_SUPPORTED)) {
        record.accelerated = (modes & kAcceleratedPath) != 0 ? 1 : 0;
    }
    return record;
}

// Arrays of the previous enumeration that hold no logical drive stay.
void KeepArraysWithoutLogicalDrives(Schema::ArrayController& controller, ArrayInfoList& arrays)
{
    // Searches the deleted devices under the controller, that is, the arrays of the previous
    // enumeration.
    Core::DeletedDeviceFinder finder(controller.GetSharedThis());
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_ARRAY))));
    Core::DeviceFinder::DeviceList found;
    finder.FindAll(found, 2);
    for (const Common::shared_ptr<Core::Device>& device : found) {
        auto* array = dynamic_cast<Schema::Array*>(device.get());
        // An array that still holds logical drives is rebuilt by the walk, so only arrays without
        // any are carried over.
        if (array == nullptr || HasDrives(array->GetLogicalDriveMap())) {
            continue;
        }
        _ArrayInfo record(controller);
        AddDrives(record.dataDrives, array->GetDataDriveMap());
        AddDrives(record.spareDrives, array->GetSpareDriveMap());
        // The spare rebuild mode is carried over only while the array still has spare drives;
        // otherwise it is 0.
        record.spareRebuildMode = HasDrives(array->GetSpareDriveMap()) ? array->GetSpareRebuildMode() : 0;
        record.accelerated = array->IsAcceleratedIoPath();
        // With addOnlyIfNew, a record that shares a data drive with an array the walk already
        // built leaves that array unchanged. A carried-over record has no logical drives and no
        // entries.
        DiscoverArray::FindOrAddArrayInfo(arrays, record, true);
    }
}

}  // namespace

_ArrayInfo::_ArrayInfo(BMICDevice& controller)
    : logicalDrives(controller), dataDrives(controller), transientDataDrives(controller), spareDrives(controller),
      secondStatusDrives(controller), failedDrives(controller)
{
}

DiscoverArray::DiscoverArray() = default;

DiscoverArray::~DiscoverArray() = default;

std::string DiscoverArray::GetName() const
{
    return OPERATION_DISCOVER_ARRAYS;
}

Common::shared_ptr<Core::Filter> DiscoverArray::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new DiscoverArrayFilter());
}

// The scan is linear and the first array sharing any data drive wins, so a record that bridges two
// existing arrays joins only the first, and those two arrays are not merged.
ArrayInfoList::iterator DiscoverArray::FindOrAddArrayInfo(ArrayInfoList& arrays, const _ArrayInfo& record,
                                                          bool addOnlyIfNew)
{
    for (auto array = arrays.begin(); array != arrays.end(); ++array) {
        if (!ShareDrives(array->dataDrives, record.dataDrives)) {
            continue;
        }
        if (!addOnlyIfNew) {
            AddDrives(array->logicalDrives, record.logicalDrives);
            AddDrives(array->dataDrives, record.dataDrives);
            AddDrives(array->transientDataDrives, record.transientDataDrives);
            AddDrives(array->spareDrives, record.spareDrives);
            AddDrives(array->secondStatusDrives, record.secondStatusDrives);
            AddDrives(array->failedDrives, record.failedDrives);
            if (record.spareRebuildMode == 1) {
                array->spareRebuildMode = 1;
            }
            // A bitwise AND keeps acceleration only when every merged logical drive reports it: 1
            // & 0 gives 0.
            array->accelerated = static_cast<uint8_t>(array->accelerated & record.accelerated);
        }
        return array;
    }
    // Appending to a std::list leaves earlier iterators valid, so the iterators visit stores in
    // its index keep pointing at their arrays.
    arrays.push_back(record);
    return std::prev(arrays.end());
}

Core::OperationReturn DiscoverArray::visit(Schema::ArrayController& controller)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    BMICDevice& bmic = controller;
    PhysicalDriveMap allData(bmic);
    PhysicalDriveMap allSpares(bmic);

    // IDENTIFY CONTROLLER gives the configured logical drive count; when it fails, its status is
    // returned and nothing is published.
    SenseControllerCommand<IdentifyControllerTrait> identify;
    SendCommandAndPublishStatus(identify, bmic, result);
    if (!result.IsSuccess()) {
        return result;
    }

    ArrayInfoList arrays;
    std::map<uint16_t, ArrayInfoList::iterator> index;
    // Read once before the walk rather than once for each logical drive.
    const bool refusesRpi = RefusesRapidParityInitialization(controller);
    WalkConfiguredLogicalDrives(
        bmic, ConfiguredLogicalDriveCount(identify.GetBuffer()), result,
        [&](uint16_t number, LogicalDriveConfig& config, LogicalDriveStatus& status) {
            // Such a logical drive is written back unconfigured and yields no array record.
            if (refusesRpi && IsInRapidParityInitialization(status)) {
                Unconfigure(bmic, number, config, result);
                return false;
            }
            // An unconfigured logical drive yields no record.
            if (!IsConfigured(config)) {
                return false;
            }
            const _ArrayInfo record = ReadArrayInfo(controller, number, config, status, result);
            // The drive maps are gathered even after a failure, for the later transient pruning;
            // the record is indexed and merged only while result is still a success.
            AddDrives(allData, record.dataDrives);
            AddDrives(allSpares, record.spareDrives);
            // Drives in the second status map count as spares when transient drives are pruned.
            AddDrives(allSpares, record.secondStatusDrives);
            if (result.IsSuccess()) {
                index.emplace(number, FindOrAddArrayInfo(arrays, record, false));
            }
            return true;
        });
    // Any failure during the walk ends discovery before any array is published.
    if (!result.IsSuccess()) {
        return result;
    }

    // Carried-over arrays are appended after the walk's arrays, so they get the highest array
    // numbers.
    KeepArraysWithoutLogicalDrives(controller, arrays);

    // The addresses come from the controller's logical devices, which are found once per
    // re-enumeration.
    Core::SysMod::LogicalDeviceAddressMap addresses(controller, ControllerLogicalDevices(*this, controller));
    for (const auto& [number, array] : index) {
        const auto found = addresses.find(number);
        // A logical drive that has no address in the map gets an empty address. Because index is a
        // std::map, each array's entries go in ascending logical drive number.
        array->entries.push_back(_LogicalDriveEntry{found != addresses.end() ? found->second : std::string(), number});
    }

    // Arrays are numbered from 0 in list order.
    uint16_t n = 0;
    for (_ArrayInfo& array : arrays) {
        // A transient drive that is a data or spare drive of any array is dropped, so only drives
        // no array uses stay transient.
        RemoveDrives(array.transientDataDrives, allData);
        RemoveDrives(array.transientDataDrives, allSpares);
        PublishChild(controller,
                     Common::shared_ptr<Core::Device>(new Schema::Array(
                         n++, array.logicalDrives, array.dataDrives, array.transientDataDrives, array.spareDrives,
                         array.secondStatusDrives, array.failedDrives, array.entries, array.spareRebuildMode,
                         array.accelerated)));
    }
    return result;
}

}  // namespace Operations
