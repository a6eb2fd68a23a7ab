// IOCTL_SCSI_RESCAN_BUS: asks an adapter's driver to look for devices that
// came or went on its buses. It carries no buffers.
#pragma once

#include "platform/storage_ioctl.h"
#include "platform/types.h"

// Open to any access.
constexpr DWORD IOCTL_SCSI_RESCAN_BUS = ctlCode(IOCTL_SCSI_BASE, 0x0407, METHOD_BUFFERED, 0);
static_assert(IOCTL_SCSI_RESCAN_BUS == 0x0004101C);
