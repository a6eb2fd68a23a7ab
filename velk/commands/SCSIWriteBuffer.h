#pragma once

#include <cstdint>

#include "velk/commands/ScsiCommand.h"

// WRITE BUFFER (10) with its command block held in the object. Execute sends
// the request as built; the download classes move the offset and length
// fields from chunk to chunk.
class SCSIWriteBuffer : public ScsiCommand {
public:
    // The low byte of `mode` goes into the command block; offset 0, length
    // `length`, no data (direction 5) for a null, empty buffer.
    SCSIWriteBuffer(uint32_t mode, const void* data, uint32_t length, uint8_t bufferId);
    ~SCSIWriteBuffer() override;

protected:
    // Points the request at `length` bytes at `data`, placed at `offset` in
    // the device's buffer.
    void SetSegment(const void* data, uint32_t offset, uint32_t length);

private:
    uint8_t cdb[10];
};
