/*
 * Turns a disk's address fields and its geometry into attribute name and text pairs for a storage
 * volume. The address path always yields four pairs and maps the raw bus type text through
 * VolumeBusTypeValue. The geometry path yields only the values whose flag bits are set in
 * geometry.flags, each as decimal text, so its result can be empty.
 */
#include "velk/operations/discover/StorageVolumeFields.h"

#include <cstdint>

#include "velk/core/Conversions.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

using namespace Core::SysMod;

std::string VolumeBusTypeValue(const std::string& busTypeText)
{
    if (busTypeText == "RAID") {
        return ATTR_VALUE_VOLUME_BUS_TYPE_RAID;
    }
    // SCSIPT maps to the same value as plain SCSI; every comparison is exact and case-sensitive,
    // so "scsi" falls through to other.
    if (busTypeText == "SCSI" || busTypeText == "SCSIPT") {
        return ATTR_VALUE_VOLUME_BUS_TYPE_SCSI;
    }
    if (busTypeText == "ATA") {
        return ATTR_VALUE_VOLUME_BUS_TYPE_ATA;
    }
    if (busTypeText == "NVME") {
        return ATTR_VALUE_VOLUME_BUS_TYPE_NVME;
    }
    return ATTR_VALUE_VOLUME_BUS_TYPE_OTHER;
}

VolumeAttributes VolumeAddressAttributes(const DeviceAddress& fields)
{
    return {
        {ATTR_NAME_DRIVE_ACCESS_NAME, fields[FieldPhysicalDrivePath]},
        {ATTR_NAME_VOLUME_DISK_ID, fields[FieldDeviceNumber]},
        {ATTR_NAME_VOLUME_BUS_TYPE, VolumeBusTypeValue(fields[FieldBusType])},
        {ATTR_NAME_VOLUME_IN_USE,
         fields[FieldInUse] == "YES" ? ATTR_VALUE_VOLUME_IN_USE_TRUE : ATTR_VALUE_VOLUME_IN_USE_FALSE},
    };
}

VolumeAttributes VolumeGeometryAttributes(const DiskGeometry& geometry)
{
    // Each row pairs a flag bit with the attribute it gates, and the row order is the output
    // order.
    const struct {
        uint16_t flag;
        const char* name;
        uint64_t value;
    } entries[] = {
        {DiskGeometryBlockSize, ATTR_NAME_BLOCK_SIZE, geometry.blockSize},
        {DiskGeometryCylinders, ATTR_NAME_CYLINDERS, geometry.cylinders},
        {DiskGeometryHeads, ATTR_NAME_HEADS, geometry.heads},
        {DiskGeometrySectors, ATTR_NAME_SECTORS, geometry.sectors},
        {DiskGeometryBlockCount, ATTR_NAME_USEABLE_BLOCKS, geometry.blockCount},
        {DiskGeometryPhysicalBlockSize, ATTR_NAME_NATIVE_BLOCK_SIZE, geometry.physicalBlockSize},
        {DiskGeometryBusId, ATTR_NAME_VOLUME_BUS_ID, geometry.busId},
        {DiskGeometryTargetId, ATTR_NAME_VOLUME_TARGET_ID, geometry.targetId},
        {DiskGeometryLun, ATTR_NAME_VOLUME_LUN_ID, geometry.lun},
    };
    VolumeAttributes attributes;
    for (const auto& entry : entries) {
        // Example: with flags holding only DiskGeometryHeads and DiskGeometryLun, the result is
        // two pairs, heads then LUN id, and every other field is skipped even when it is nonzero.
        if ((geometry.flags & entry.flag) != 0) {
            attributes.emplace_back(entry.name, Common::UInt64ToString(entry.value));
        }
    }
    return attributes;
}

}  // namespace Operations
