#pragma once

#include <cstdint>

#include "velk/commands/ScsiCommand.h"

// Shared steps of the firmware download commands.
namespace FirmwareChunks {

// Seconds a download request may take: the controller pass-through's fixed value.
constexpr uint32_t kDownloadTimeoutSeconds = 180;
// The most bytes the 24-bit offset and length fields of WRITE BUFFER carry.
constexpr uint32_t kMaxWriteBufferImage = 0xFFFFFF;
// DOWNLOAD MICROCODE counts its length and offset in blocks of this many
// bytes, at most kMaxAtaBlocks of them in its 16-bit fields.
constexpr uint32_t kAtaBlockSize = 512;
constexpr uint32_t kMaxAtaBlocks = 0xFFFF;

// Sends nothing: the request carries ERROR_INVALID_PARAMETER as its
// low-level status, so that Send reports the device as not reached.
inline bool Refuse(ScsiCommand& command)
{
    command.GetRequest()->i32LowLevelStatus = 87;
    return false;
}

// Sends `length` bytes as pieces of `chunk` bytes followed by a shorter last
// piece when one is left: send(offset, size, full) for each, in order,
// stopping at the first that fails. The result is that of the last piece
// sent. `chunk` and `length` are not 0.
template <class SendPiece>
bool SendInChunks(uint32_t length, uint32_t chunk, SendPiece send)
{
    uint32_t offset = 0;
    while (length - offset >= chunk) {
        if (!send(offset, chunk, true)) {
            return false;
        }
        offset += chunk;
        if (offset == length) {
            return true;
        }
    }
    return send(offset, length - offset, false);
}

}  // namespace FirmwareChunks
