#pragma once
// An image that a flash operation takes from the caller's memory: its
// address (ATTR_NAME_BUFFER_ADDRESS) and byte count (ATTR_NAME_BUFFER_SIZE),
// and the one controller command that carries it whole.

#include <cstdint>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"

namespace Operations {

struct MemoryImage {
    const unsigned char* bytes = nullptr;
    int32_t size = 0;
};

// The two arguments as given; a negative or zero address yields no bytes.
MemoryImage ImageArgument(Core::DeviceOperation& operation);

// The image when its size lies in 1..maxSize and its address is not 0; else
// ATTR_VALUE_STATUS_ARGUMENT_INVALID naming the size (or the address) on the
// result, and no bytes.
MemoryImage CheckedImageArgument(Core::DeviceOperation& operation, int32_t maxSize, Core::OperationReturn& result);

// Both arguments required (ATTR_VALUE_STATUS_ARGUMENT_MISSING naming the
// last absent one), then checked as above for what a controller command
// block carries in one transfer.
MemoryImage RequiredImageArgument(Core::DeviceOperation& operation, Core::OperationReturn& result);

// Sends a copy of the image in one data-out command of the trait, its length
// in the command block; a failure goes to the result.
template <class Trait>
void SendImage(BMICDevice& device, const MemoryImage& image, uint32_t selector, uint8_t indexHigh,
               Core::OperationReturn& result)
{
    SetControllerCommand<Trait> command(
        Common::copy_ptr<typename Trait::Record>::FromBytes(image.bytes, static_cast<size_t>(image.size)), selector,
        indexHigh, static_cast<uint32_t>(image.size));
    SendCommandAndPublishStatus(command, device, result);
}

}  // namespace Operations
