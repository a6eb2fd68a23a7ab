#include "velk/system/DiskDescription.h"

#include "velk/core/Conversions.h"
#include "velk/system/DeviceControl.h"
#include "velk/system/DiskDescriptor.h"
#include "velk/system/DiskIdentifiers.h"
#include "velk/system/NodeHandle.h"
#include "velk/system/ProtocolDispatcher.h"

#include "platform/disk_ioctl.h"

#include <vector>

namespace Core::SysMod {

namespace {

constexpr DWORD PropertyReplySize = 8192;
constexpr uint32_t DevicePageSize = 1024;

// A standard query of one property of the disk into a zeroed reply buffer.
bool QueryProperty(const NodeHandle& node, DWORD property, std::vector<uint8_t>& reply)
{
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = property;
    query.QueryType = PropertyStandardQuery;
    reply.assign(PropertyReplySize, 0);
    DWORD returned = 0;
    uint32_t status = 0;
    return DeviceControl(node.handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, reply.data(),
                         PropertyReplySize, &returned, status, DeviceControlTries);
}

// The device identification page, when the disk gives no identifier list;
// false when the page's read fails.
bool ReadPageIdentifier(const NodeHandle& node, std::string& identifier)
{
    static constexpr uint8_t Cdb[6] = {0x12, 0x01, 0x83, 0x04, 0x00, 0x00};
    std::vector<uint8_t> page(DevicePageSize, 0);
    ProtocolCommand command;
    command.protocol = ProtocolSCSI;
    command.kind = "STORAGE_VOLUME";
    command.direction = 0;
    command.cdb = Cdb;
    command.cdbLength = sizeof Cdb;
    command.data = page.data();
    command.dataLength = DevicePageSize;
    command.timeout = 1;
    if (!SendProtocolCommand(node, command)) {
        return false;
    }
    identifier = PickPageIdentifier(page.data(), std::min<std::size_t>(command.dataLength, page.size()));
    return true;
}

}  // namespace

DiscoveryCount DescribeDisk(const std::string& deviceId, const DiskInterfaces& interfaces,
                            Common::list<std::string>& disks)
{
    std::string path;
    if (!interfaces.Find(deviceId, path)) {
        return DiscoveryCount();
    }
    DeviceAddress fields;
    fields[FieldBaseId] = deviceId;
    fields[FieldNodePath] = path;
    fields[FieldInUse] = "UNKNOWN";
    fields[FieldProtocol] = "5";

    NodeHandle node;
    OpenNode(fields, false, node);
    if (!IsNodeOpen(node)) {
        return Incomplete();
    }
    STORAGE_DEVICE_NUMBER number{};
    DWORD returned = 0;
    uint32_t status = 0;
    if (!DeviceControl(node.handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned,
                       status, DeviceControlTries)) {
        return Incomplete();
    }
    fields[FieldDeviceNumber] = Common::NumberToString<unsigned int>(number.DeviceNumber);
    fields[FieldPhysicalDrivePath] = "\\\\.\\PhysicalDrive" + fields[FieldDeviceNumber];

    std::vector<uint8_t> reply;
    DiscoveryCount described{1};
    if (QueryProperty(node, StorageDeviceIdProperty, reply)) {
        fields[FieldUniqueId] = PickDiskIdentifier(reply.data(), reply.size());
    } else {
        described.complete = ReadPageIdentifier(node, fields[FieldUniqueId]);
    }
    if (!QueryProperty(node, StorageDeviceProperty, reply)) {
        return Incomplete();
    }
    ApplyDiskDescriptor(reply.data(), reply.size(), fields);
    disks.push_back(FormatDeviceAddress(fields));
    return described;
}

}  // namespace Core::SysMod
