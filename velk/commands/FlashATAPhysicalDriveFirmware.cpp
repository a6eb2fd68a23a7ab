#include "velk/commands/FlashATAPhysicalDriveFirmware.h"

#include "velk/commands/FirmwareChunks.h"

namespace {

constexpr uint32_t kBlock = FirmwareChunks::kAtaBlockSize;
constexpr uint32_t kMaxBlocks = FirmwareChunks::kMaxAtaBlocks;

}  // namespace

FlashATAPhysicalDriveFirmware::FlashATAPhysicalDriveFirmware(uint32_t mode, const void* image, uint32_t length,
                                                             uint32_t chunkSize)
    : SCSIATADownloadMicrocode(mode, image, length), mode(mode), image(static_cast<const uint8_t*>(image)),
      length(length), chunkSize(chunkSize)
{
    SetTimeout(FirmwareChunks::kDownloadTimeoutSeconds);
}

FlashATAPhysicalDriveFirmware::~FlashATAPhysicalDriveFirmware() = default;

bool FlashATAPhysicalDriveFirmware::Execute(SCSIDevice& device)
{
    const bool whole = mode == 7 || mode == 15;
    const bool chunked = mode == 3 || mode == 14;
    if ((!whole && !chunked) || length % kBlock != 0 || length / kBlock > kMaxBlocks ||
        (image == nullptr && length != 0) ||
        (chunked && (chunkSize == 0 || chunkSize % kBlock != 0 || length == 0))) {
        return FirmwareChunks::Refuse(*this);
    }
    const auto send = [&](uint32_t offset, uint32_t size, bool) {
        SetSegment(image + offset, offset, size);
        return ScsiCommand::Execute(device);
    };
    return whole ? send(0, length, true) : FirmwareChunks::SendInChunks(length, chunkSize, send);
}
