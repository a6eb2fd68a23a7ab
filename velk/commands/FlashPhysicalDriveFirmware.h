#pragma once

#include <cstdint>

#include "velk/commands/SCSIWriteBuffer.h"

// A drive or tape firmware image carried by WRITE BUFFER: modes 4, 5 and 15
// in one request, modes 1, 6, 7 and 14 in consecutive chunks, each placed at
// its offset. Any other mode, a chunk size of 0, an empty chunked image or
// one longer than the 24-bit fields carry is refused without sending.
class FlashPhysicalDriveFirmware : public SCSIWriteBuffer {
public:
    // The image belongs to the caller and must outlive the command.
    FlashPhysicalDriveFirmware(uint32_t mode, const void* image, uint32_t length, uint32_t chunkSize,
                               uint8_t bufferId);
    ~FlashPhysicalDriveFirmware() override;

    bool Execute(SCSIDevice& device) override;

private:
    uint32_t mode;
    const uint8_t* image;
    uint32_t length;
    uint32_t chunkSize;
};
