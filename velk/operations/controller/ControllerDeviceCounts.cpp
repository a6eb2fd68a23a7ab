// The device counts of the controller read's bottom-up pass: what the
// finished subtree below the controller holds, and the two warnings that
// need all of it.
#include "velk/core/Conversions.h"
#include "velk/core/DeviceAssociation.h"
#include "velk/operations/DriveMapCount.h"
#include "velk/operations/FindDevicesOfType.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReadArrayControllerInfo.h"
#include "velk/schema/Array.h"
#include "velk/schema/AssociationNames.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;
using DevicePtr = Common::shared_ptr<Core::Device>;

// Counts wrap as the controller's 16-bit counters do.
void PublishCount(Schema::ArrayController& controller, const char* name, uint16_t count)
{
    // Every count goes out as decimal text of the 16-bit value, so these attributes hold strings,
    // not numbers.
    Core::AttributePublisher::Publish(controller, Attribute(name, Core::AttributeValue(Common::UShortToString(count))),
                                      false);
}

bool IsCacheArray(const Core::Device& array)
{
    return array.HasAttributeValue(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE);
}

bool IsEncrypted(const Core::Device& logicalDrive)
{
    return logicalDrive.HasAttributeValue(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON);
}

bool IsExposedToOs(const Core::Device& drive)
{
    return IsFlagTrue(drive, ATTR_NAME_DRIVE_EXPOSED_TO_OS);
}

// A data drive of at least one cache array.
bool ServesCacheArray(Core::Device& drive)
{
    // A drive with no data-drive association belongs to no array, so it counts as a data drive,
    // not a cache one.
    const Common::shared_ptr<Core::DeviceAssociation> arrays = drive.GetAssociation(ASSOCIATION_DATA_DRIVE);
    if (!arrays) {
        return false;
    }
    for (auto it = arrays->BeginDevices(); it != arrays->EndDevices(); ++it) {
        if (IsCacheArray(**it)) {
            return true;
        }
    }
    return false;
}

// Gathered in one pass over the controller's arrays; encryptedDrives counts physical drives, not
// logical ones.
struct ArrayCounts {
    uint16_t arrays = 0;
    uint16_t cacheArrays = 0;
    uint16_t encryptedDrives = 0;
};

ArrayCounts CountArrays(const DevicePtr& controller)
{
    ArrayCounts counts;
    const Core::DeviceFinder::DeviceList arrays = FindArrays(controller);
    for (auto array = arrays.begin(); array != arrays.end(); ++array) {
        ++counts.arrays;
        if (IsCacheArray(**array)) {
            ++counts.cacheArrays;
        }
        // An array adds its whole data drive map once, at its first encrypted logical drive; e.g.
        // an array of 4 data drives holding two encrypted logical drives adds 4.
        const Core::DeviceFinder::DeviceList logicalDrives = FindLogicalDrives(*array);
        for (auto drive = logicalDrives.begin(); drive != logicalDrives.end(); ++drive) {
            // An array that is not a Schema::Array adds no drives.
            const auto* schemaArray = dynamic_cast<const Schema::Array*>(array->get());
            if (IsEncrypted(**drive) && schemaArray != nullptr) {
                counts.encryptedDrives =
                    static_cast<uint16_t>(counts.encryptedDrives + CountDrives(schemaArray->GetDataDriveMap()));
                break;
            }
        }
    }
    return counts;
}

struct PhysicalCounts {
    uint16_t data = 0;
    uint16_t cache = 0;
    uint16_t spare = 0;
    uint16_t unassigned = 0;
    uint16_t hbaMode = 0;
};

// Walks every physical drive below the controller by drive type; types other than the five checked
// are counted nowhere.
PhysicalCounts CountPhysicalDrives(const DevicePtr& controller)
{
    PhysicalCounts counts;
    const Core::DeviceFinder::DeviceList drives =
        FindDevicesOfType(controller, ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    for (auto it = drives.begin(); it != drives.end(); ++it) {
        Core::Device& drive = **it;
        const std::string type = drive.GetAttributeText(ATTR_NAME_DRIVE_TYPE);
        if (type == ATTR_VALUE_DRIVE_TYPE_DATA) {
            // A data drive that serves any cache array is a cache drive; otherwise it is a data
            // drive.
            ++(ServesCacheArray(drive) ? counts.cache : counts.data);
        } else if (type == ATTR_VALUE_DRIVE_TYPE_SPARE) {
            ++counts.spare;
        } else if (type == ATTR_VALUE_DRIVE_TYPE_HBA_MODE) {
            ++counts.hbaMode;
        } else if (type == ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING) {
            // A pending HBA-mode drive counts only when it is exposed to the OS.
            counts.hbaMode = static_cast<uint16_t>(counts.hbaMode + (IsExposedToOs(drive) ? 1 : 0));
        } else if (type == ATTR_VALUE_DRIVE_TYPE_UNASSIGNED) {
            ++counts.unassigned;
            // An exposed unassigned drive is counted twice, as unassigned and as HBA mode.
            counts.hbaMode = static_cast<uint16_t>(counts.hbaMode + (IsExposedToOs(drive) ? 1 : 0));
        }
    }
    return counts;
}

// SSD caching with write-back logical drives while the write cache runs
// without a good battery.
bool NeedsNoBatteryWarning(Schema::ArrayController& controller, const Core::DeviceFinder::DeviceList& logicalDrives)
{
    // All four must hold before any logical drive is looked at: no-battery write cache enabled,
    // battery status anything but OK (absent included), SSD caching on, and its version not "1".
    // These attributes are the ones PublishCacheInformation leaves on the controller.
    if (!controller.HasAttributeValue(ATTR_NAME_NO_BATTERY_WRITE_CACHE, ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED) ||
        controller.HasAttributeValue(ATTR_NAME_BATTERY_STATUS, ATTR_VALUE_BATTERY_STATUS_OK) ||
        !IsFlagTrue(controller, ATTR_NAME_SSD_CACHING_ENABLED) ||
        controller.HasAttributeValue(ATTR_NAME_SSD_CACHING_VERSION, "1")) {
        return false;
    }
    // A single write-back logical drive is enough.
    for (auto it = logicalDrives.begin(); it != logicalDrives.end(); ++it) {
        if ((*it)->HasAttributeValue(ATTR_NAME_CACHE_WRITE_POLICY, ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void ReadArrayControllerInfo::PublishDeviceCounts(Core::DeviceOperation& /*operation*/,
                                                  Schema::ArrayController& controller)
{
    // The encryption drive count is cleared here and comes back only when encryption is enabled.
    for (const char* name : {ATTR_NAME_ARRAY_COUNT, ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT, ATTR_NAME_CACHE_ARRAY_COUNT,
                             ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT, ATTR_NAME_DATA_PHYSICAL_DRIVE_COUNT,
                             ATTR_NAME_CACHE_PHYSICAL_DRIVE_COUNT, ATTR_NAME_SPARE_PHYSICAL_DRIVE_COUNT,
                             ATTR_NAME_UNASSIGNED_PHYSICAL_DRIVE_COUNT, ATTR_NAME_HBA_MODE_PHYSICAL_DRIVE_COUNT,
                             ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT}) {
        controller.RemoveAttribute(name);
    }
    // The finders take a shared pointer, so the controller's own pointer is fetched once and
    // reused.
    const DevicePtr self = controller.GetSharedThis();
    const ArrayCounts arrays = CountArrays(self);

    uint16_t dataLogicalDrives = 0;
    uint16_t cacheLogicalDrives = 0;
    uint16_t encryptedLogicalDrives = 0;
    // Every logical drive below the controller is listed, but only the data and cache types are
    // counted, and the encrypted count covers data logical drives only. The same list later feeds
    // the battery warning.
    const Core::DeviceFinder::DeviceList logicalDrives = FindLogicalDrives(self);
    for (auto it = logicalDrives.begin(); it != logicalDrives.end(); ++it) {
        const std::string type = (*it)->GetAttributeText(ATTR_NAME_LOGICAL_DRIVE_TYPE);
        if (type == ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA) {
            ++dataLogicalDrives;
            encryptedLogicalDrives = static_cast<uint16_t>(encryptedLogicalDrives + (IsEncrypted(**it) ? 1 : 0));
        } else if (type == ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE) {
            ++cacheLogicalDrives;
        }
    }
    PublishCount(controller, ATTR_NAME_ARRAY_COUNT, arrays.arrays);
    PublishCount(controller, ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT, dataLogicalDrives);
    PublishCount(controller, ATTR_NAME_CACHE_ARRAY_COUNT, arrays.cacheArrays);
    PublishCount(controller, ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT, cacheLogicalDrives);
    PublishCount(controller, ATTR_NAME_ENCRYPTED_DATA_LOGICAL_DRIVE_COUNT, encryptedLogicalDrives);

    controller.RemoveAttribute(ATTR_NAME_CACHE_ARRAY_COUNT_ERROR);
    // Cleared, then set only for more than one cache array; one or none leaves no attribute.
    if (arrays.cacheArrays > 1) {
        PublishFlag(controller, ATTR_NAME_CACHE_ARRAY_COUNT_ERROR, true);
    }

    const PhysicalCounts drives = CountPhysicalDrives(self);
    PublishCount(controller, ATTR_NAME_DATA_PHYSICAL_DRIVE_COUNT, drives.data);
    PublishCount(controller, ATTR_NAME_CACHE_PHYSICAL_DRIVE_COUNT, drives.cache);
    PublishCount(controller, ATTR_NAME_SPARE_PHYSICAL_DRIVE_COUNT, drives.spare);
    PublishCount(controller, ATTR_NAME_UNASSIGNED_PHYSICAL_DRIVE_COUNT, drives.unassigned);
    PublishCount(controller, ATTR_NAME_HBA_MODE_PHYSICAL_DRIVE_COUNT, drives.hbaMode);
    // Published only when encryption is enabled, from the drive total that CountArrays gathered.
    if (IsFlagTrue(controller, ATTR_NAME_ENCRYPTION_ENABLED)) {
        PublishCount(controller, ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT, arrays.encryptedDrives);
    }

    controller.RemoveAttribute(ATTR_NAME_SSD_CACHING_NOBATTERY_WARNING);
    if (NeedsNoBatteryWarning(controller, logicalDrives)) {
        PublishFlag(controller, ATTR_NAME_SSD_CACHING_NOBATTERY_WARNING, true);
    }
}

}  // namespace Operations
