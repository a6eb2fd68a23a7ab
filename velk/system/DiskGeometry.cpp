/*
 * Builds a disk's geometry record from one opened node in two passes. The Windows disk requests
 * fill the block size, cylinders, heads, sectors and block count, and then a READ CAPACITY (16)
 * pass-through, when the disk answers it, replaces the block count and the physical size and adds
 * the SCSI address. Each value sets its flag bit, and the second pass's values win.
 */
#include "velk/system/DiskGeometry.h"

#include "velk/system/DeviceControl.h"
#include "velk/system/OpenAddress.h"
#include "velk/system/PassThroughWithSense.h"

#include "platform/disk_ioctl.h"
#include "platform/storage_ioctl.h"

#include <cstring>

namespace Core::SysMod {

namespace {

constexpr uint64_t DefaultBlockSize = 512;
constexpr uint8_t CapacityDataSize = 32;
constexpr uint8_t SenseAreaSize = PassThroughWithSense::SenseAreaSize;
// Bytes of a READ CAPACITY (16) answer that hold the last block address and
// the block length; fewer leave the Windows values standing.
constexpr uint32_t CapacityMinimum = 12;

// Most significant byte first; e.g. 00 00 02 00 gives 512.
uint64_t BigEndian(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

bool IsPowerOfTwo(uint64_t value)
{
    // 0 and 1 are refused, so only a sector size of 2 or more can raise the physical block size.
    return value >= 2 && (value & (value - 1)) == 0;
}

void ReadWindowsGeometry(const NodeHandle& node, DiskGeometry& geometry)
{
    DWORD returned = 0;
    uint32_t status = 0;
    DISK_GEOMETRY disk{};
    if (DeviceControl(node.handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &disk, sizeof disk, &returned, status,
                      DeviceControlTries)) {
        geometry.blockSize = disk.BytesPerSector;
        geometry.cylinders = static_cast<uint64_t>(disk.Cylinders);
        geometry.heads = disk.TracksPerCylinder;
        geometry.sectors = disk.SectorsPerTrack;
        geometry.flags |= DiskGeometryBlockSize | DiskGeometryCylinders | DiskGeometryHeads | DiskGeometrySectors;
    }
    GET_LENGTH_INFORMATION length{};
    if (DeviceControl(node.handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned, status,
                      DeviceControlTries)) {
        // When the geometry request failed, the length is divided by 512 and the block size flag
        // stays clear; e.g. 1,000,204,886,016 bytes give 1,953,525,168 blocks.
        if (geometry.blockSize == 0) {
            geometry.blockSize = DefaultBlockSize;
        }
        geometry.blockCount = static_cast<uint64_t>(length.Length) / geometry.blockSize;
        geometry.flags |= DiskGeometryBlockCount;
    }
    // The physical block size starts as the logical one only when Windows gave a block size; the
    // alignment check below needs it nonzero, so it runs only then.
    if ((geometry.flags & DiskGeometryBlockSize) != 0) {
        geometry.physicalBlockSize = geometry.blockSize;
        geometry.flags |= DiskGeometryPhysicalBlockSize;
    }
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageAccessAlignmentProperty;
    query.QueryType = PropertyStandardQuery;
    STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR alignment{};
    // The alignment reply only raises the value, e.g. from 512 to 4096, and never lowers it.
    if (DeviceControl(node.handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &alignment, sizeof alignment,
                      &returned, status, DeviceControlTries) &&
        geometry.physicalBlockSize != 0 && alignment.BytesPerPhysicalSector > geometry.physicalBlockSize &&
        IsPowerOfTwo(alignment.BytesPerPhysicalSector)) {
        geometry.physicalBlockSize = alignment.BytesPerPhysicalSector;
    }
}

// The disk's own capacity and SCSI address, when it answers READ CAPACITY
// (16) with GOOD status and at least the block address and length.
void ReadCapacity(const NodeHandle& node, DiskGeometry& geometry)
{
    uint8_t data[CapacityDataSize] = {};
    PassThroughWithSense request;
    std::memset(&request, 0, sizeof request);
    SCSI_PASS_THROUGH_DIRECT& record = request.record;
    record.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    record.CdbLength = 16;
    record.SenseInfoLength = SenseAreaSize;
    record.DataIn = SCSI_IOCTL_DATA_IN;
    record.DataTransferLength = CapacityDataSize;
    record.TimeOutValue = 1;
    record.DataBuffer = data;
    record.SenseInfoOffset = offsetof(PassThroughWithSense, sense);
    record.Cdb[0] = 0x9E;  // SERVICE ACTION IN (16)
    record.Cdb[1] = 0x10;  // READ CAPACITY (16)
    record.Cdb[13] = CapacityDataSize;
    DWORD returned = 0;
    uint32_t status = 0;
    // A failed request, a status other than GOOD (0) or an answer that is too short leaves the
    // Windows values and the address fields untouched.
    if (!DeviceControl(node.handle, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof request, &request,
                       sizeof request, &returned, status, DeviceControlTries) ||
        record.ScsiStatus != 0 || !ApplyCapacityData(data, record.DataTransferLength, geometry)) {
        return;
    }
    geometry.busId = record.PathId;
    geometry.targetId = record.TargetId;
    geometry.lun = record.Lun;
    geometry.flags |= DiskGeometryBlockCount | DiskGeometryBusId | DiskGeometryTargetId | DiskGeometryLun;
}

}  // namespace

bool ApplyCapacityData(const uint8_t* data, uint32_t returned, DiskGeometry& geometry)
{
    if (data == nullptr || returned < CapacityMinimum) {
        return false;
    }
    // The answer holds the last block address, so the count is one more: e.g. a last address of
    // 1,953,525,167 gives 1,953,525,168 blocks.
    geometry.blockCount = BigEndian(data, 8) + 1;
    // The low four bits of byte 13 give the logical blocks per physical block as a power of two
    // and are read only when 14 or more bytes came back; e.g. a block length of 512 with exponent
    // 3 gives 4096.
    const unsigned exponent = returned > 13 ? data[13] & 0x0F : 0;
    if (exponent != 0) {
        geometry.physicalBlockSize = BigEndian(data + 8, 4) << exponent;
    }
    return true;
}

bool ReadDiskGeometry(const std::string& diskAddress, DiskGeometry& geometry)
{
    // Resets the record, so an unopened disk yields flags 0 and keeps no value from a previous
    // read.
    geometry = DiskGeometry{};
    DeviceAddress fields;
    NodeHandle node;
    OpenAddress(diskAddress, fields, node);
    if (!IsNodeOpen(node)) {
        return true;
    }
    ReadWindowsGeometry(node, geometry);
    ReadCapacity(node, geometry);
    CloseNode(node);
    return true;
}

}  // namespace Core::SysMod
