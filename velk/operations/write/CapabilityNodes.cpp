#include "velk/operations/write/CapabilityNodes.h"

#include "velk/core/AttributeConstants.h"

namespace Operations {

Common::shared_ptr<Core::Capability> SingleTextClass(const std::string& attributeName) {
    return Common::shared_ptr<Core::Capability>(
        new CapabilityClass(attributeName, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_CARDINALITY_SINGLE,
                            ATTR_VALUE_ACTION_ABSOLUTE, ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

Common::shared_ptr<Core::Capability> ValueInstance(const std::string& value, bool isDefault, bool isCurrent) {
    return Common::shared_ptr<Core::Capability>(new CapabilityInstance(value, isDefault, isCurrent));
}

}  // namespace Operations
