#pragma once

#include <cstdint>

#include "velk/commands/SCSIATADownloadMicrocode.h"

// A SATA drive's firmware image carried by DOWNLOAD MICROCODE: subcommands 7
// and 15 in one request, 3 and 14 in consecutive chunks placed at their
// offsets. Any other subcommand, an image that is not whole 512-byte blocks
// or longer than 0xFFFF of them, an empty chunked image and a chunk size of 0
// or of partial blocks are refused without sending.
class FlashATAPhysicalDriveFirmware : public SCSIATADownloadMicrocode {
public:
    // The image belongs to the caller and must outlive the command.
    FlashATAPhysicalDriveFirmware(uint32_t mode, const void* image, uint32_t length, uint32_t chunkSize);
    ~FlashATAPhysicalDriveFirmware() override;

    bool Execute(SCSIDevice& device) override;

private:
    uint32_t mode;
    const uint8_t* image;
    uint32_t length;
    uint32_t chunkSize;
};
