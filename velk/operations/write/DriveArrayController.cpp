#include "velk/operations/write/DriveArrayController.h"

#include <string>

#include "velk/core/AttributeValue.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Pair.h"
#include "velk/operations/FindParentController.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kDownward = 2;

}  // namespace

Common::shared_ptr<Core::Device> DriveArrayController(const Common::shared_ptr<Core::Device>& drive)
{
    const Common::shared_ptr<Core::Device> parent = FindParentController(drive);
    if (!parent) {
        return {};
    }
    Core::DeviceFinder finder(parent);
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_ARRAY_CONTROLLER))));
    return finder.Find(kDownward);
}

}  // namespace Operations
