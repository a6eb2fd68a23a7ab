// Disk and volume control requests that DeviceIoControl carries to the
// "\\.\PhysicalDriveN" and volume device objects, with their x64 records.
#pragma once

#include <cstddef>

#include "platform/config_manager.h"
#include "platform/storage_ioctl.h"
#include "platform/storage_query.h"
#include "platform/types.h"

// Zero access means a handle opened without read or write rights can still send the request.
constexpr DWORD FILE_ANY_ACCESS = 0;
constexpr DWORD IOCTL_DISK_BASE = 0x00000007;
constexpr DWORD IOCTL_VOLUME_BASE = 0x00000056;

constexpr DWORD IOCTL_STORAGE_GET_DEVICE_NUMBER = ctlCode(IOCTL_STORAGE_BASE, 0x0420, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_DISK_GET_DRIVE_GEOMETRY = ctlCode(IOCTL_DISK_BASE, 0x0000, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_DISK_GET_DRIVE_LAYOUT_EX = ctlCode(IOCTL_DISK_BASE, 0x0014, METHOD_BUFFERED, FILE_ANY_ACCESS);
// Unlike its neighbours it needs read access. 1 << 14 gives 0x4000, and adding function 0x17 << 2
// (0x5C) and 7 << 16 gives the asserted 0x7405C.
constexpr DWORD IOCTL_DISK_GET_LENGTH_INFO = ctlCode(IOCTL_DISK_BASE, 0x0017, METHOD_BUFFERED, FILE_READ_ACCESS);
constexpr DWORD IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS =
    ctlCode(IOCTL_VOLUME_BASE, 0x0000, METHOD_BUFFERED, FILE_ANY_ACCESS);
static_assert(IOCTL_STORAGE_GET_DEVICE_NUMBER == 0x002D1080);
static_assert(IOCTL_DISK_GET_DRIVE_GEOMETRY == 0x00070000);
static_assert(IOCTL_DISK_GET_DRIVE_LAYOUT_EX == 0x00070050);
static_assert(IOCTL_DISK_GET_LENGTH_INFO == 0x0007405C);
static_assert(IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS == 0x00560000);

constexpr DWORD FILE_DEVICE_DISK = 0x00000007;

// For a disk, DeviceType is FILE_DEVICE_DISK and DeviceNumber is the N of \\.\PhysicalDriveN.
struct STORAGE_DEVICE_NUMBER {
    DWORD DeviceType;
    DWORD DeviceNumber;
    DWORD PartitionNumber;  // 0 for the whole disk
};
static_assert(sizeof(STORAGE_DEVICE_NUMBER) == 12);

constexpr DWORD FixedMedia = 12;  // MEDIA_TYPE of a hard disk

// The geometry covers Cylinders × TracksPerCylinder × SectorsPerTrack × BytesPerSector bytes. For
// example, 10 × 255 × 63 × 512 = 82,252,800. GET_LENGTH_INFORMATION gives the length in bytes
// directly.
struct DISK_GEOMETRY {
    LONGLONG Cylinders;
    DWORD MediaType;
    DWORD TracksPerCylinder;
    DWORD SectorsPerTrack;
    DWORD BytesPerSector;
};
static_assert(sizeof(DISK_GEOMETRY) == 24);

struct GET_LENGTH_INFORMATION {
    LONGLONG Length;  // bytes
};
static_assert(sizeof(GET_LENGTH_INFORMATION) == 8);

// PARTITION_STYLE
constexpr DWORD PARTITION_STYLE_MBR = 0;
// RAW means no partition table was recognized, so no partition entries are reported.
constexpr DWORD PARTITION_STYLE_GPT = 1;
constexpr DWORD PARTITION_STYLE_RAW = 2;

struct PARTITION_INFORMATION_MBR {
    BYTE PartitionType;
    BOOLEAN BootIndicator;
    BOOLEAN RecognizedPartition;
    DWORD HiddenSectors;
    GUID PartitionId;
};

// Name holds 36 UTF-16 characters, or 72 bytes. Adding the two 16-byte GUIDs and the 8-byte
// attributes gives the asserted 112.
struct PARTITION_INFORMATION_GPT {
    GUID PartitionType;
    GUID PartitionId;
    DWORD64 Attributes;
    WCHAR Name[36];
};
static_assert(sizeof(PARTITION_INFORMATION_GPT) == 112);

// The layout runs as follows: style at 0, 4 padding bytes, offset at 8, length at 16, number at
// 24, two booleans at 28 and 29, then padding to 32. The union then takes the 112 bytes of its
// larger GPT member, making 144.
struct PARTITION_INFORMATION_EX {
    DWORD PartitionStyle;
    LONGLONG StartingOffset;   // bytes
    LONGLONG PartitionLength;  // bytes
    DWORD PartitionNumber;
    BOOLEAN RewritePartition;
    BOOLEAN IsServicePartition;
    union {
        PARTITION_INFORMATION_MBR Mbr;
        PARTITION_INFORMATION_GPT Gpt;
    };
};
static_assert(sizeof(PARTITION_INFORMATION_EX) == 144);
static_assert(offsetof(PARTITION_INFORMATION_EX, StartingOffset) == 8);
static_assert(offsetof(PARTITION_INFORMATION_EX, PartitionNumber) == 24);
static_assert(offsetof(PARTITION_INFORMATION_EX, Gpt) == 32);

struct DRIVE_LAYOUT_INFORMATION_MBR {
    DWORD Signature;
    DWORD CheckSum;
};

struct DRIVE_LAYOUT_INFORMATION_GPT {
    GUID DiskId;
    LONGLONG StartingUsableOffset;
    LONGLONG UsableLength;
    DWORD MaxPartitionCount;
};

// A header followed by PartitionCount entries; the request fails with
// ERROR_INSUFFICIENT_BUFFER when the output cannot hold them all.
struct DRIVE_LAYOUT_INFORMATION_EX {
    DWORD PartitionStyle;
    DWORD PartitionCount;
    union {
        DRIVE_LAYOUT_INFORMATION_MBR Mbr;
        DRIVE_LAYOUT_INFORMATION_GPT Gpt;
    };
    PARTITION_INFORMATION_EX PartitionEntry[1];
};
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) == 48);
static_assert(sizeof(DRIVE_LAYOUT_INFORMATION_EX) == 48 + 144);

struct DISK_EXTENT {
    DWORD DiskNumber;
    LONGLONG StartingOffset;  // bytes
    LONGLONG ExtentLength;    // bytes
};
static_assert(sizeof(DISK_EXTENT) == 24);

// The extents of a volume; ERROR_MORE_DATA, with NumberOfDiskExtents filled
// in, when the output cannot hold them all.
struct VOLUME_DISK_EXTENTS {
    DWORD NumberOfDiskExtents;
    DISK_EXTENT Extents[1];
};
static_assert(sizeof(VOLUME_DISK_EXTENTS) == 32);
static_assert(offsetof(VOLUME_DISK_EXTENTS, Extents) == 8);
