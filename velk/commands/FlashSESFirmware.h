#pragma once

#include <cstdint>

#include "velk/commands/SCSIWriteBuffer.h"

// An enclosure processor's firmware image carried by WRITE BUFFER: modes 5
// and 15 in one request, modes 1, 7 and 14 in fixed-size chunks sent one at a
// time across the process, and modes 0x107 and 0x10E (7 and 14 for an
// S-record text image) in pieces cut at record boundaries. Every request is
// retried on UNIT ATTENTION and TASK SET FULL. Any other mode, a chunk size of
// 0, an empty chunked image, one longer than the 24-bit fields carry, and an
// S-record image that does not begin with a record are refused without
// sending; a damaged S-record image fails after the pieces before the damage.
class FlashSESFirmware : public SCSIWriteBuffer {
public:
    // The image belongs to the caller and must outlive the command.
    FlashSESFirmware(uint32_t mode, const void* image, uint32_t length, uint32_t chunkSize, uint8_t bufferId);
    ~FlashSESFirmware() override;

    bool Execute(SCSIDevice& device) override;

    // The INFORMATION field of the sense of the last request given up on.
    uint32_t GetSenseInformation() const { return senseInformation; }

private:
    bool SendChunks(SCSIDevice& device);
    bool SendSRecordPieces(SCSIDevice& device);
    // One request, sent again at once on UNIT ATTENTION (up to 10 times) and
    // after 50 ms on TASK SET FULL (up to 12000 times).
    bool SendWithRetries(SCSIDevice& device);

    uint32_t mode;
    const uint8_t* image;
    uint32_t length;
    uint32_t chunkSize;
    uint32_t senseInformation;
};
