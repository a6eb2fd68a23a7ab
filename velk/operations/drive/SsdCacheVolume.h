#pragma once
// Whether a logical drive's configuration reply describes an SSD cache
// volume (bit 2 of byte 87).

#include "velk/commands/LogicalDriveTraits.h"
#include "velk/core/CopyPtr.h"
#include "velk/operations/controller/ReplyFields.h"

namespace Operations {

inline bool IsSsdCacheVolume(const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& configuration)
{
    return Bit(ReplyByte(configuration, 87), 2);
}

}  // namespace Operations
