#include "velk/operations/write/MemoryImage.h"

#include "velk/core/Conversions.h"
#include "velk/operations/ArgumentStatus.h"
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
    const MemoryImage image = ImageArgument(operation);
    if (image.size <= 0 || image.size > maxSize) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE, &result);
        return {};
    }
    if (image.bytes == nullptr) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS, &result);
        return {};
    }
    return image;
}

MemoryImage RequiredImageArgument(Core::DeviceOperation& operation, Core::OperationReturn& result)
{
    for (const char* name : {ATTR_NAME_BUFFER_ADDRESS, ATTR_NAME_BUFFER_SIZE}) {
        if (!operation.HasArgument(name)) {
            PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name, &result);
        }
    }
    if (!result.IsSuccess()) {
        return {};
    }
    return CheckedImageArgument(operation, static_cast<int32_t>(kMaxControllerTransferSize), result);
}

}  // namespace Operations
