#include "velk/operations/write/ImageArgumentGuards.h"

#include "velk/core/Conversions.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

bool HasImageArguments(Core::DeviceOperation& operation, Core::OperationReturn& result)
{
    bool present = true;
    for (const char* name : {ATTR_NAME_BUFFER_ADDRESS, ATTR_NAME_BUFFER_SIZE}) {
        if (!operation.HasArgument(name)) {
            PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name, &result);
            present = false;
        }
    }
    return present;
}

std::optional<MemoryImage> GuardedImage(Core::DeviceOperation& operation, const ImageBounds& bounds,
                                        Core::OperationReturn& result)
{
    const MemoryImage image = ImageArgument(operation);
    const bool sizeAllowed = image.size >= (bounds.chunked ? 1 : 0) && image.size <= bounds.maxSize &&
                             static_cast<uint32_t>(image.size) % bounds.blockSize == 0;
    if (!sizeAllowed) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE, &result);
        return std::nullopt;
    }
    if (image.size > 0 && image.bytes == nullptr) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS, &result);
        return std::nullopt;
    }
    return image;
}

std::optional<uint32_t> GuardedTransferSize(Core::DeviceOperation& operation, const char* name, int32_t defaultSize,
                                            uint32_t blockSize, Core::OperationReturn& result)
{
    const int32_t size = operation.HasArgument(name) ? Common::StringToInt32(operation.GetArgument(name)) : defaultSize;
    if (size <= 0 || static_cast<uint32_t>(size) % blockSize != 0) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, name, &result);
        return std::nullopt;
    }
    return static_cast<uint32_t>(size);
}

std::optional<GuardedDownload> GuardedDownloadArguments(Core::DeviceOperation& operation, const ImageBounds& bounds,
                                                        const char* transferArgument, int32_t defaultPieceLength,
                                                        Core::OperationReturn& result)
{
    GuardedDownload download;
    const std::optional<MemoryImage> image = GuardedImage(operation, bounds, result);
    if (!image) {
        return std::nullopt;
    }
    download.image = *image;
    if (bounds.chunked) {
        const std::optional<uint32_t> length =
            GuardedTransferSize(operation, transferArgument, defaultPieceLength, bounds.blockSize, result);
        if (!length) {
            return std::nullopt;
        }
        download.pieceLength = *length;
    }
    return download;
}

}  // namespace Operations
