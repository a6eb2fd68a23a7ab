#include "velk/operations/write/CapabilityNodes.h"

#include "velk/core/AttributeConstants.h"
#include "velk/schema/OperationArguments.h"

namespace Operations {

Common::shared_ptr<Core::Capability> TextClass(const std::string& attributeName, const std::string& cardinality) {
    return Common::shared_ptr<Core::Capability>(new CapabilityClass(attributeName, ATTR_VALUE_INSTANCE_TYPE_STRING,
                                                                    cardinality, ATTR_VALUE_ACTION_ABSOLUTE,
                                                                    ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

Common::shared_ptr<Core::Capability> SingleTextClass(const std::string& attributeName) {
    return TextClass(attributeName, ATTR_VALUE_CARDINALITY_SINGLE);
}

Common::shared_ptr<Core::Capability> ValueInstance(const std::string& value, bool isDefault, bool isCurrent) {
    return Common::shared_ptr<Core::Capability>(new CapabilityInstance(value, isDefault, isCurrent));
}

Common::shared_ptr<Core::Capability> OpenClass(const std::string& attributeName, const std::string& instanceType) {
    return Common::shared_ptr<Core::Capability>(new CapabilityClass(attributeName, instanceType,
                                                                    ATTR_VALUE_CARDINALITY_SINGLE,
                                                                    ATTR_VALUE_ACTION_ABSOLUTE,
                                                                    ATTR_VALUE_INSTANCE_RANGE_OPEN));
}

Common::shared_ptr<Core::Capability> FirmwareFileClass() {
    Common::shared_ptr<Core::Capability> file = OpenClass(ATTR_NAME_FIRMWARE_FILE_NAME, ATTR_VALUE_INSTANCE_TYPE_FILE);
    file->AddCapability(ValueInstance("", true, false));
    return file;
}

}  // namespace Operations
