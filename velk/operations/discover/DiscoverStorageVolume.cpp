/*
 * For either adapter kind, takes the adapter's address through its ConcreteSCSIDevice side and
 * lists the disks below it with AdapterDisks. Each disk address is parsed into fields, and a
 * StorageVolume is built from the address, unique id, model and serial. The volume then gets its
 * address-derived and geometry attributes and is published as a child. Both visits return success
 * on every path.
 */
#include "velk/operations/discover/DiscoverStorageVolume.h"

#include "velk/core/Pair.h"
#include "velk/operations/discover/AdapterDisks.h"
#include "velk/operations/discover/StorageVolumeFields.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/HostBusAdapter.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/StorageVolume.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/DiskGeometry.h"

namespace Operations {

namespace {

using namespace Core::SysMod;

// Adds each name and text pair with AddAttribute, in the order the list holds them.
void AddAll(Core::Device& volume, const VolumeAttributes& attributes)
{
    for (const auto& [name, text] : attributes) {
        volume.AddAttribute(Common::pair<std::string, Core::AttributeValue>(name, text));
    }
}

}  // namespace

DiscoverStorageVolume::DiscoverStorageVolume() = default;

DiscoverStorageVolume::~DiscoverStorageVolume() = default;

std::string DiscoverStorageVolume::GetName() const
{
    return OPERATION_DISCOVER_STORAGE_VOLUMES;
}

Core::OperationReturn DiscoverStorageVolume::visit(Schema::ArrayController& controller)
{
    // Relies on the controller also being a ConcreteSCSIDevice to get its address.
    return PublishVolumes(controller, static_cast<ConcreteSCSIDevice&>(controller).GetDeviceAddress());
}

Core::OperationReturn DiscoverStorageVolume::visit(Schema::HostBusAdapter& adapter)
{
    return PublishVolumes(adapter, static_cast<ConcreteSCSIDevice&>(adapter).GetDeviceAddress());
}

Core::OperationReturn DiscoverStorageVolume::PublishVolumes(Core::Device& adapter, const std::string& adapterAddress) const
{
    for (const std::string& disk : AdapterDisks(*this, adapterAddress)) {
        DeviceAddress fields;
        ParseDeviceAddress(disk, fields);
        Common::shared_ptr<Core::Device> volume(
            new Schema::StorageVolume(disk, fields[FieldUniqueId], fields[FieldModel], fields[FieldSerialNumber]));
        AddAll(*volume, VolumeAddressAttributes(fields));
        DiskGeometry geometry;
        // The geometry read's outcome is not checked; whatever the geometry holds afterwards is
        // converted into attributes.
        ReadDiskGeometry(disk, geometry);
        AddAll(*volume, VolumeGeometryAttributes(geometry));
        PublishChild(adapter, volume);
    }
    // Success on every path, including when the adapter has no disks.
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

}  // namespace Operations
