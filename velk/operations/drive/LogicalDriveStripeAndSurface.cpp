#include <algorithm>
#include <cstdint>

#include "velk/core/Conversions.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/DriveMapCount.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadLogicalDriveInfo.h"
#include "velk/operations/drive/SsdCacheVolume.h"
#include "velk/schema/Array.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// The number of data drives of the drive's array; 0 without one.
uint64_t DataDriveCount(Schema::LogicalDrive& drive)
{
    const Common::shared_ptr<Core::Device> parent = drive.GetParent();
    const auto* array = dynamic_cast<const Schema::Array*>(parent.get());
    return array == nullptr ? 0 : CountDrives(array->GetDataDriveMap());
}

// How many stripes of data one full stripe holds, n data drives in c parity
// groups. A layout that leaves no data drives, or groups that are not
// reported, give 0.
uint64_t FullStripeFactor(const std::string& raid, uint64_t n, uint64_t c)
{
    if (raid == ATTR_VALUE_RAID_5) {
        return n >= 1 ? n - 1 : 0;
    }
    if (raid == ATTR_VALUE_RAID_6) {
        return n >= 2 ? n - 2 : 0;
    }
    if (raid == ATTR_VALUE_RAID_50) {
        return c == 0 || n < c ? 0 : (n - c) / c;
    }
    if (raid == ATTR_VALUE_RAID_60) {
        return c == 0 || n / 2 < c ? 0 : (n - 2 * c) / c;
    }
    return n;
}

uint64_t FullStripeSize(Schema::LogicalDrive& drive)
{
    if (!drive.HasAttribute(ATTR_NAME_RAID)) {
        return 0;
    }
    const std::string raid = drive.GetAttributeText(ATTR_NAME_RAID);
    uint64_t groups = 0;
    if (drive.HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT) && (raid == ATTR_VALUE_RAID_50 || raid == ATTR_VALUE_RAID_60)) {
        groups = static_cast<uint64_t>(Common::ParseInt64(drive.GetAttributeText(ATTR_NAME_PARITY_GROUP_COUNT)));
    }
    const uint64_t stripe = drive.HasAttribute(ATTR_NAME_STRIPE_SIZE)
                                ? static_cast<uint64_t>(Common::ParseInt64(drive.GetAttributeText(ATTR_NAME_STRIPE_SIZE)))
                                : 0;
    return stripe * FullStripeFactor(raid, DataDriveCount(drive), groups);
}

}  // namespace

void ReadLogicalDriveInfo::PublishFullStripeSize(Schema::LogicalDrive& drive, ConfigReply config)
{
    drive.RemoveAttribute(ATTR_NAME_STRIPE_SIZE_FULL_VOLUME);
    drive.RemoveAttribute(ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM);
    if (IsSsdCacheVolume(config)) {
        return;
    }
    const uint64_t size = FullStripeSize(drive);
    PublishValue(drive, ATTR_NAME_STRIPE_SIZE_FULL_VOLUME, Core::AttributeValue(static_cast<unsigned long long>(size)));

    // The controller's limit is the smaller of its safe full stripe and its
    // transformation cache; a limit of 0 tells nothing.
    const Common::shared_ptr<Core::Device> controller = Core::FindEnclosingArrayController(drive.GetSharedThis());
    if (!controller || !controller->HasAttribute(ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE)) {
        return;
    }
    const uint64_t limit =
        std::min(static_cast<uint64_t>(Common::ParseInt64(controller->GetAttributeText(ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE))),
                 static_cast<uint64_t>(Common::ParseInt64(controller->GetAttributeText(ATTR_NAME_TRANSFORMATION_CACHE_SIZE))));
    if (limit != 0) {
        PublishFlag(drive, ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM, size > limit);
    }
}

}  // namespace Operations
