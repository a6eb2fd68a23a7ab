#include "velk/operations/FindDevicesUpward.h"

#include "velk/core/Device.h"
#include "velk/core/Pair.h"
#include "velk/operations/OperationConstants.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {
constexpr int kUpward = 1;
}  // namespace

Core::DeviceFinder::DeviceList FindDevicesUpward(Common::shared_ptr<Core::Device> start, const std::string& name,
                                                 const Core::AttributeValue& value)
{
    Core::DeviceFinder finder(start);
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(name, value));
    Core::DeviceFinder::DeviceList devices;
    finder.FindAll(devices, kUpward);
    return devices;
}

Core::DeviceFinder::DeviceList FindParentArrays(Common::shared_ptr<Core::Device> start)
{
    return FindDevicesUpward(start, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY);
}

}  // namespace Operations
