#pragma once

#include <cstdint>

namespace Interface::SysMod::Command {

// The 8 bytes a CSMI command hands to its device. Byte 0 chooses between
// pausing (not 0) and resuming (0) the device's background activity.
struct CSMIParameterBlock {
    uint8_t bPause;
    uint8_t reserved[7];
};

static_assert(sizeof(CSMIParameterBlock) == 8);

} // namespace Interface::SysMod::Command
