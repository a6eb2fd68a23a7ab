#pragma once
// A SCSI pass-through record with its 32-byte sense area behind it: the one
// buffer that IOCTL_SCSI_PASS_THROUGH_DIRECT takes as input and output.

#include <cstddef>

#include "platform/storage_ioctl.h"

namespace Core::SysMod {

struct PassThroughWithSense {
    static constexpr UCHAR SenseAreaSize = 32;

    SCSI_PASS_THROUGH_DIRECT record;
    UCHAR sense[SenseAreaSize];
};
static_assert(sizeof(PassThroughWithSense) == 88);
static_assert(offsetof(PassThroughWithSense, sense) == sizeof(SCSI_PASS_THROUGH_DIRECT));

}  // namespace Core::SysMod
