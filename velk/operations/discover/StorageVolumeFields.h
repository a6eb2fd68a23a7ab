#pragma once
// What a storage volume publishes beside its identity: from its disk's
// address (access name, disk id, bus type, in-use state) and from the
// geometry read from the disk.

#include <string>
#include <utility>
#include <vector>

#include "velk/system/DeviceAddress.h"
#include "velk/system/DiskGeometry.h"

namespace Operations {

// Attributes in publication order, empty texts included.
using VolumeAttributes = std::vector<std::pair<std::string, std::string>>;

// The bus-type value of an address's bus-type text, compared exactly:
// "RAID", "SCSI" or "SCSIPT" (SCSI), "ATA", "NVME"; anything else is other.
std::string VolumeBusTypeValue(const std::string& busTypeText);

// The access name, disk id, bus type and in-use state (true only for "YES")
// of a disk's address fields.
VolumeAttributes VolumeAddressAttributes(const Core::SysMod::DeviceAddress& fields);

// The geometry values whose flags are set, as decimal texts, in this order:
// block size, cylinders, heads, sectors, usable blocks, native block size,
// bus id, target id, LUN id.
VolumeAttributes VolumeGeometryAttributes(const Core::SysMod::DiskGeometry& geometry);

}  // namespace Operations
