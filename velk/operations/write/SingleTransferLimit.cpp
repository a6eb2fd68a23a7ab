#include "velk/operations/write/SingleTransferLimit.h"

#include "velk/core/DeviceFinder.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr uint32_t kCappedTransfer = 0x3F000;
constexpr uint32_t kFieldTransfer = 0xFFFFFF;
const char* const kCappingDrivers[] = {"archba.sys", "aacraid"};

}  // namespace

uint32_t SingleTransferLimit(const Common::shared_ptr<Core::Device>& device)
{
    const Common::shared_ptr<Core::Device> controller = Core::FindEnclosingArrayController(device);
    if (!controller) {
        return kFieldTransfer;
    }
    const std::string driver = controller->GetAttributeText(ATTR_NAME_DRIVER_NAME);
    for (const char* capping : kCappingDrivers) {
        if (driver == capping) {
            return kCappedTransfer;
        }
    }
    return kFieldTransfer;
}

}  // namespace Operations
