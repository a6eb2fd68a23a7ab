#include "velk/operations/FindParentController.h"

#include <string>

#include "velk/core/AttributeConstants.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Pair.h"
#include "velk/operations/OperationConstants.h"

namespace Operations {

namespace {
constexpr int kUpward = 1;
}  // namespace

Common::shared_ptr<Core::Device> FindParentController(Common::shared_ptr<Core::Device> device) {
    using Attribute = Common::pair<std::string, Core::AttributeValue>;
    static const char* const kControllerTypes[] = {
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
        ATTR_VALUE_TYPE_HBA,
        ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER,
    };
    Core::DeviceFinder finder(device);
    for (const char* type : kControllerTypes) {
        finder.AddAttribute(Attribute(ATTR_NAME_TYPE, type));
        Common::shared_ptr<Core::Device> found = finder.Find(kUpward);
        if (found) return found;
    }
    return Common::shared_ptr<Core::Device>();
}

}  // namespace Operations
