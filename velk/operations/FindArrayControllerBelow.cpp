#include "velk/operations/FindArrayControllerBelow.h"

#include <string>

#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

Common::shared_ptr<Core::Device> FindArrayControllerBelow(const Common::shared_ptr<Core::Device>& controller)
{
    if (!controller) {
        return controller;
    }
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_ARRAY_CONTROLLER))));
    return finder.Find(2);
}

}  // namespace Operations
