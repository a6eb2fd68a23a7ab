/*
 * Turns each partition that the volume's disk layout reports into a disk extent child of the
 * volume. The single visit reads the layout through DiskExtent::ReadDiskExtents for the volume's
 * device address and publishes one extent per entry, adding the two GUID attributes only for GPT
 * layouts.
 */
#include "velk/operations/discover/DiscoverDiskExtent.h"

#include "velk/core/Pair.h"
#include "velk/schema/DiskExtent.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/StorageVolume.h"

namespace Operations {

namespace {
using Attribute = Common::pair<std::string, Core::AttributeValue>;
}  // namespace

DiscoverDiskExtent::DiscoverDiskExtent() = default;

DiscoverDiskExtent::~DiscoverDiskExtent() = default;

std::string DiscoverDiskExtent::GetName() const
{
    return OPERATION_DISCOVER_DISK_EXTENTS;
}

Core::OperationReturn DiscoverDiskExtent::visit(Schema::StorageVolume& volume)
{
    for (const DiskExtentInfo& info : Schema::DiskExtent::ReadDiskExtents(volume.GetDeviceAddress())) {
        Common::shared_ptr<Core::Device> extent(
            new Schema::DiskExtent(&info.number, &info.offset, &info.size, info.mountPoint));
        // Exact, case-sensitive match: an MBR layout or any other style text gets no GUID
        // attributes.
        if (info.partitionStyle == "GPT") {
            extent->AddAttribute(Attribute(ATTR_NAME_DISK_EXTENT_GUID, info.partitionGuid));
            extent->AddAttribute(Attribute(ATTR_NAME_DISK_EXTENT_TYPE_GUID, info.partitionTypeGuid));
        }
        PublishChild(volume, extent);
    }
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

}  // namespace Operations
