/*
 * Reads a disk's drive layout with IOCTL_DISK_GET_DRIVE_LAYOUT_EX and turns its partition entries
 * into DiskExtentInfo records. ReadLayout grows the reply buffer until the whole layout fits.
 * AppendPartitionRecords decodes the raw reply bytes into records. ReadPartitionTable opens the
 * disk read-only, runs both, attaches mount points and closes the disk.
 */
#include "velk/system/PartitionTable.h"

#include "velk/core/Conversions.h"
#include "velk/core/HexText.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/DeviceControl.h"
#include "velk/system/NodeHandle.h"
#include "velk/system/VolumeMountPoints.h"

#include "platform/disk_ioctl.h"

#include <cstring>
#include <vector>

namespace Core::SysMod {

namespace {

// Entries start where the PartitionEntry array begins, so this header size excludes every entry.
constexpr std::size_t LayoutHeaderSize = offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry);
constexpr std::size_t EntrySize = sizeof(PARTITION_INFORMATION_EX);
// Room for four entries at first; each retry adds four more, up to a bound.
constexpr std::size_t LayoutFirstSize = LayoutHeaderSize + 4 * EntrySize;
constexpr std::size_t LayoutGrowth = 4 * EntrySize;
constexpr std::size_t LayoutMaximumSize = 65536;
constexpr int SectorShift = 9;

// {E3C9E316-0B5C-4DB8-817D-F92DF00215AE}: the reserved partition of a GPT disk.
constexpr GUID ReservedPartitionType = {
    0xE3C9E316, 0x0B5C, 0x4DB8, {0x81, 0x7D, 0xF9, 0x2D, 0xF0, 0x02, 0x15, 0xAE}};

// The text is the hex of the GUID's 16 bytes in the order the structure holds them in memory, with
// an empty separator.
std::string GuidText(const GUID& guid)
{
    uint8_t bytes[sizeof(GUID)];
    std::memcpy(bytes, &guid, sizeof bytes);
    return Common::BytesToHexString(bytes, sizeof bytes, "");
}

const char* StyleText(DWORD style)
{
    switch (style) {
    case PARTITION_STYLE_MBR:
        return "MBR";
    case PARTITION_STYLE_GPT:
        return "GPT";
    default:
        return "UNKNOWN";
    }
}

// The drive layout, asked again with room for four more entries while the
// disk says the buffer is too small and the bound allows. Empty on failure.
std::vector<uint8_t> ReadLayout(const NodeHandle& node)
{
    // The first try has room for 4 entries, and each further try adds room for 4 more. Tries stop
    // once the size would pass 65536 bytes.
    for (std::size_t size = LayoutFirstSize; size <= LayoutMaximumSize; size += LayoutGrowth) {
        std::vector<uint8_t> layout(size, 0);
        DWORD returned = 0;
        uint32_t status = 0;
        if (DeviceControl(node.handle, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, layout.data(),
                          static_cast<DWORD>(size), &returned, status, DeviceControlTries)) {
            return layout;
        }
        // Any failure other than a too-small buffer ends the search. The empty vector returned
        // then makes AppendPartitionRecords return 0.
        if (status != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
    }
    return std::vector<uint8_t>();
}

}  // namespace

uint32_t AppendPartitionRecords(const uint8_t* layout, std::size_t size, Common::list<DiskExtentInfo>& records)
{
    if (layout == nullptr || size < LayoutHeaderSize) {
        return 0;
    }
    DWORD style = 0;
    DWORD count = 0;
    // The fields are copied out rather than read through a cast, so the reply bytes need no
    // particular alignment.
    std::memcpy(&style, layout + offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionStyle), sizeof style);
    std::memcpy(&count, layout + offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionCount), sizeof count);
    if (style == PARTITION_STYLE_RAW) {
        return 0;
    }
    // Only entries lying wholly inside the given size are read, even when PartitionCount names
    // more.
    const std::size_t fitting = (size - LayoutHeaderSize) / EntrySize;
    uint32_t appended = 0;
    for (std::size_t index = 0; index < count && index < fitting; ++index) {
        PARTITION_INFORMATION_EX entry;
        std::memcpy(&entry, layout + LayoutHeaderSize + index * EntrySize, sizeof entry);
        DiskExtentInfo record;
        record.partitionStyle = StyleText(style);
        if (style == PARTITION_STYLE_GPT) {
            // Both the GPT reserved partition and entries with no length are skipped. Neither is
            // counted in the return value.
            if (entry.Gpt.PartitionType == ReservedPartitionType) {
                continue;
            }
            record.partitionGuid = GuidText(entry.Gpt.PartitionId);
            record.partitionTypeGuid = GuidText(entry.Gpt.PartitionType);
        }
        if (entry.PartitionLength <= 0) {
            continue;
        }
        record.number = entry.PartitionNumber;
        // Byte values become 512-byte sector counts: a partition starting at byte 1048576 gets
        // offset 2048.
        record.offset = static_cast<uint64_t>(entry.StartingOffset) >> SectorShift;
        record.size = static_cast<uint64_t>(entry.PartitionLength) >> SectorShift;
        records.push_back(record);
        ++appended;
    }
    return appended;
}

uint32_t ReadPartitionTable(const std::string& diskAddress, Common::list<DiskExtentInfo>& records)
{
    DeviceAddress fields;
    ParseDeviceAddress(diskAddress, fields);
    NodeHandle node;
    OpenNode(fields, true, node);
    uint32_t appended = 0;
    if (IsNodeOpen(node)) {
        const std::vector<uint8_t> layout = ReadLayout(node);
        appended = AppendPartitionRecords(layout.data(), layout.size(), records);
    }
    // This runs even when the disk could not be opened. It gets the whole list, including records
    // the caller had before this call.
    AttachMountPoints(static_cast<unsigned int>(Common::StringToInt32(fields[FieldDeviceNumber])), records);
    // The node is closed here, so the destructor's later close does nothing.
    CloseNode(node);
    return appended;
}

}  // namespace Core::SysMod
