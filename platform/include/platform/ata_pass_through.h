// IOCTL_ATA_PASS_THROUGH_DIRECT: an ATA command whose data the driver moves
// straight from or to DataBuffer. On return the current task file holds the
// device's registers (error, count, LBA low/mid/high, device, status).
#pragma once

#include <cstddef>

#include "platform/storage_ioctl.h"
#include "platform/types.h"

// By the usual control-code packing, device type 4 << 16 gives 0x40000, read-plus-write access 3
// << 14 gives 0xC000, and function 0x040C << 2 gives 0x1030. Together they make the 0x4D030
// asserted below.
constexpr DWORD IOCTL_ATA_PASS_THROUGH_DIRECT =
    ctlCode(IOCTL_SCSI_BASE, 0x040C, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
static_assert(IOCTL_ATA_PASS_THROUGH_DIRECT == 0x0004D030);

// ATA_PASS_THROUGH_DIRECT.AtaFlags
constexpr USHORT ATA_FLAGS_DRDY_REQUIRED = 0x01;
// The direction flags are ORed with DRDY_REQUIRED and 48BIT_COMMAND. DATA_IN reads from the device
// into DataBuffer; DATA_OUT writes DataBuffer to it.
constexpr USHORT ATA_FLAGS_DATA_IN = 0x02;
constexpr USHORT ATA_FLAGS_DATA_OUT = 0x04;
constexpr USHORT ATA_FLAGS_48BIT_COMMAND = 0x08;

struct ATA_PASS_THROUGH_DIRECT {
    // Set to sizeof(ATA_PASS_THROUGH_DIRECT), 48, so the driver can recognize the record layout.
    USHORT Length;
    USHORT AtaFlags;
    UCHAR PathId;
    UCHAR TargetId;
    UCHAR Lun;
    UCHAR ReservedAsUchar;
    ULONG DataTransferLength;
    ULONG TimeOutValue;  // seconds
    ULONG ReservedAsUlong;
    PVOID DataBuffer;
    UCHAR PreviousTaskFile[8];
    UCHAR CurrentTaskFile[8];
};

// The offsets hold only with 8-byte pointers. ReservedAsUlong ends at 20, four padding bytes
// follow, and DataBuffer starts at 24. With 4-byte pointers every later offset would move.
static_assert(sizeof(void*) == 8, "the record is declared in its x64 layout");
static_assert(sizeof(ATA_PASS_THROUGH_DIRECT) == 48);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, AtaFlags) == 2);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, PathId) == 4);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, TargetId) == 5);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, Lun) == 6);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, DataTransferLength) == 8);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, TimeOutValue) == 12);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, DataBuffer) == 24);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, PreviousTaskFile) == 32);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, CurrentTaskFile) == 40);
