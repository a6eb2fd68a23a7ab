#pragma once
// The checks a firmware download makes on the image and transfer-size
// arguments it is about to use, after the required ones were found present
// and before anything is logged or sent. A refused value ends the run as
// ATTR_VALUE_STATUS_ARGUMENT_INVALID naming the argument.

#include <cstdint>
#include <optional>

#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/operations/write/MemoryImage.h"

namespace Operations {

// Whether ATTR_NAME_BUFFER_ADDRESS and then ATTR_NAME_BUFFER_SIZE were
// given; each absent one is published as ATTR_VALUE_STATUS_ARGUMENT_MISSING,
// so with both absent the size is named.
bool HasImageArguments(Core::DeviceOperation& operation, Core::OperationReturn& result);

// What one download can carry of an image.
struct ImageBounds {
    // Sent in pieces: an empty image is refused, as the piece commands send
    // nothing for it.
    bool chunked = false;
    // The most bytes the command's length and offset fields reach.
    int64_t maxSize = INT32_MAX;
    // The size must be whole blocks of this many bytes.
    uint32_t blockSize = 1;
};

// The image of ATTR_NAME_BUFFER_ADDRESS and ATTR_NAME_BUFFER_SIZE (an absent
// argument reads as 0). Refused, in this order: a negative size or one the
// bounds do not allow (naming ATTR_NAME_BUFFER_SIZE), then an address of 0
// or of the upper half with a size above 0 (naming ATTR_NAME_BUFFER_ADDRESS).
// An empty image of an unchunked download has no bytes.
std::optional<MemoryImage> GuardedImage(Core::DeviceOperation& operation, const ImageBounds& bounds,
                                        Core::OperationReturn& result);

// The piece length of a chunked download: the named argument, or
// defaultSize when it is absent. Refused (naming the argument): 0 or below,
// or not whole blocks of blockSize bytes.
std::optional<uint32_t> GuardedTransferSize(Core::DeviceOperation& operation, const char* name, int32_t defaultSize,
                                            uint32_t blockSize, Core::OperationReturn& result);

// What a download sends: the image and, when it goes in pieces, their length.
struct GuardedDownload {
    MemoryImage image;
    uint32_t pieceLength = 0;
};

// The image by GuardedImage and, for a chunked download, the piece length
// by GuardedTransferSize (the argument named, in blocks of the bounds'
// block size); nothing once one was refused.
std::optional<GuardedDownload> GuardedDownloadArguments(Core::DeviceOperation& operation, const ImageBounds& bounds,
                                                        const char* transferArgument, int32_t defaultPieceLength,
                                                        Core::OperationReturn& result);

}  // namespace Operations
