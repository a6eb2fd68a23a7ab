// READ BUFFER of a disk's buffers (modes 0x02, data, and 0x03, descriptor)
// and the echo buffer that WRITE BUFFER and READ BUFFER mode 0x0A share.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "firmware_download.h"
#include "sim/scsi.h"

namespace sim {

inline constexpr uint32_t kEchoBufferSize = 4096;

// Mode 0x02 reads the allocation length's bytes from the buffer offset of
// the buffer byte 2 names (the image last saved there, zeros after it),
// within `capacity`; mode 0x03 its descriptor (any byte offset, the capacity
// at bytes 1-3); mode 0x0A what the last echo write left (the buffer id and
// offset are ignored there). A buffer the firmware store does not know, a
// read past the capacity, or an echo read before any echo write is refused.
scsi::Result readBuffer(const scsi::Command& command, const FirmwareDownload& firmware, uint32_t capacity,
                        const std::optional<std::vector<uint8_t>>& echo);

// WRITE BUFFER mode 0x0A: exactly the parameter list length's bytes, at
// most the echo buffer's size.
scsi::Result writeEchoBuffer(const scsi::Command& command, std::optional<std::vector<uint8_t>>& echo);

} // namespace sim
