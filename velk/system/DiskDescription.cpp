#include "velk/system/DiskDescription.h"

#include "velk/core/Conversions.h"
#include "velk/system/DeviceControl.h"
#include "velk/system/DiskDescriptor.h"
#include "velk/system/DiskIdentifiers.h"
#include "velk/system/NodeHandle.h"
#include "velk/system/ProtocolDispatcher.h"

#include "platform/disk_ioctl.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Core::SysMod {

namespace {

constexpr DWORD PropertyReplySize = 8192;
constexpr uint32_t DevicePageSize = 1024;
// A property reply begins with its version and its whole size.
constexpr DWORD DescriptorHeaderSize = 8;
constexpr std::size_t DescriptorSizeOffset = 4;
constexpr std::size_t PageHeaderSize = 4;

// A standard query of one property of the disk; `reply` keeps only the
// bytes the driver returned. `whole` is false when the reply is cut short:
// the driver returned less than both the buffer and the size the
// descriptor gives, or than the header that gives it.
bool QueryProperty(const NodeHandle& node, DWORD property, std::vector<uint8_t>& reply, bool& whole)
{
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = property;
    query.QueryType = PropertyStandardQuery;
    reply.assign(PropertyReplySize, 0);
    DWORD returned = 0;
    uint32_t status = 0;
    if (!DeviceControl(node.handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, reply.data(),
                       PropertyReplySize, &returned, status, DeviceControlTries)) {
        return false;
    }
    reply.resize(std::min(returned, PropertyReplySize));
    DWORD size = 0;
    if (reply.size() >= DescriptorHeaderSize) {
        std::memcpy(&size, reply.data() + DescriptorSizeOffset, sizeof size);
    }
    whole = reply.size() >= DescriptorHeaderSize && reply.size() >= std::min(size, PropertyReplySize);
    return true;
}

// The device identification page, when the disk gives no identifier list;
// false, and no identifier, when the page's read fails or is cut short: it
// moved less than both the buffer and the page it gives.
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
    uint32_t moved = 0;
    command.transferred = &moved;
    if (!SendProtocolCommand(node, command) || moved < PageHeaderSize) {
        return false;
    }
    const std::size_t pageLength = static_cast<std::size_t>(page[2]) << 8 | page[3];
    if (moved < std::min<std::size_t>(PageHeaderSize + pageLength, DevicePageSize)) {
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
    DiscoveryCount described{1, returned >= sizeof number};
    fields[FieldDeviceNumber] = Common::NumberToString<unsigned int>(number.DeviceNumber);
    fields[FieldPhysicalDrivePath] = "\\\\.\\PhysicalDrive" + fields[FieldDeviceNumber];

    // A reply cut short names nothing, as one that fails: the page names the
    // disk in place of an identifier list (the scan is still incomplete), and
    // a device property reply cut short describes no disk.
    std::vector<uint8_t> reply;
    bool whole = false;
    const bool listed = QueryProperty(node, StorageDeviceIdProperty, reply, whole);
    if (listed && whole) {
        fields[FieldUniqueId] = PickDiskIdentifier(reply.data(), reply.size());
    } else {
        described.complete = ReadPageIdentifier(node, fields[FieldUniqueId]) && !listed && described.complete;
    }
    if (!QueryProperty(node, StorageDeviceProperty, reply, whole) || !whole) {
        return Incomplete();
    }
    ApplyDiskDescriptor(reply.data(), reply.size(), fields);
    disks.push_back(FormatDeviceAddress(fields));
    return described;
}

}  // namespace Core::SysMod
