#include "velk/operations/write/MemoryImage.h"

#include "velk/core/Conversions.h"
#include "velk/operations/write/ImageArgumentGuards.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

MemoryImage ImageArgument(Core::DeviceOperation& operation)
{
    MemoryImage image;
    image.size = Common::StringToInt32(operation.GetArgument(ATTR_NAME_BUFFER_SIZE));
    const long long address = Common::ParseInt64(operation.GetArgument(ATTR_NAME_BUFFER_ADDRESS));
    // No image lies at address 0 or at an address of the upper half.
    if (address > 0) {
        image.bytes = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(address));
    }
    return image;
}

MemoryImage CheckedImageArgument(Core::DeviceOperation& operation, int32_t maxSize, Core::OperationReturn& result)
{
    ImageBounds bounds;
    bounds.chunked = true;
    bounds.maxSize = maxSize;
    return GuardedImage(operation, bounds, result).value_or(MemoryImage{});
}

MemoryImage RequiredImageArgument(Core::DeviceOperation& operation, Core::OperationReturn& result)
{
    if (!HasImageArguments(operation, result)) {
        return {};
    }
    return CheckedImageArgument(operation, static_cast<int32_t>(kMaxControllerTransferSize), result);
}

}  // namespace Operations
