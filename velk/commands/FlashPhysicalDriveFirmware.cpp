/*
 * Checks a WRITE BUFFER mode and image against what that mode allows, then sends the image either
 * as one request or as consecutive chunks, each request pointed at its own offset in the caller's
 * image.
 */
#include "velk/commands/FlashPhysicalDriveFirmware.h"

#include "velk/commands/FirmwareChunks.h"

FlashPhysicalDriveFirmware::FlashPhysicalDriveFirmware(uint32_t mode, const void* image, uint32_t length,
                                                       uint32_t chunkSize, uint8_t bufferId)
    : SCSIWriteBuffer(mode, image, length, bufferId), mode(mode), image(static_cast<const uint8_t*>(image)),
      length(length), chunkSize(chunkSize)
{
    // Every request this command sends, whole or chunked, uses the firmware-download time-out.
    SetTimeout(FirmwareChunks::kDownloadTimeoutSeconds);
}

FlashPhysicalDriveFirmware::~FlashPhysicalDriveFirmware() = default;

bool FlashPhysicalDriveFirmware::Execute(SCSIDevice& device)
{
    const bool whole = mode == 4 || mode == 5 || mode == 15;
    const bool chunked = mode == 1 || mode == 6 || mode == 7 || mode == 14;
    if ((!whole && !chunked) || length > FirmwareChunks::kMaxWriteBufferImage || (image == nullptr && length != 0) ||
        (chunked && (chunkSize == 0 || length == 0))) {
        return FirmwareChunks::Refuse(*this);
    }
    // The third argument, whether the chunk is full, is ignored here; each call re-points the
    // request at one slice of the image and sends it through the base command.
    const auto send = [&](uint32_t offset, uint32_t size, bool) {
        SetSegment(image + offset, offset, size);
        return ScsiCommand::Execute(device);
    };
    return whole ? send(0, length, true) : FirmwareChunks::SendInChunks(length, chunkSize, send);
}
