// IOCTL_SCSI_MINIPORT: a request to the adapter's miniport driver. The buffer
// starts with SRB_IO_CONTROL and goes on with a payload that the driver named
// by the signature reads; the buffer is sent as both input and output.
#pragma once

#include <cstddef>

#include "platform/storage_ioctl.h"
#include "platform/types.h"

constexpr DWORD IOCTL_SCSI_MINIPORT =
    ctlCode(IOCTL_SCSI_BASE, 0x0402, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
static_assert(IOCTL_SCSI_MINIPORT == 0x0004D008);

struct SRB_IO_CONTROL {
    ULONG HeaderLength;  // sizeof(SRB_IO_CONTROL)
    UCHAR Signature[8];  // the driver's name, padded with zero bytes
    ULONG Timeout;       // seconds
    ULONG ControlCode;   // the driver's own request code
    ULONG ReturnCode;    // written by the driver
    ULONG Length;        // bytes of payload after the header
};

static_assert(sizeof(SRB_IO_CONTROL) == 28);
static_assert(offsetof(SRB_IO_CONTROL, Signature) == 4);
static_assert(offsetof(SRB_IO_CONTROL, Timeout) == 12);
static_assert(offsetof(SRB_IO_CONTROL, ControlCode) == 16);
static_assert(offsetof(SRB_IO_CONTROL, ReturnCode) == 20);
static_assert(offsetof(SRB_IO_CONTROL, Length) == 24);
