#include "velk/operations/write/DownloadCapabilityNodes.h"

#include "velk/core/AttributeConstants.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// A number given freely up to maximum.
Common::shared_ptr<Core::Capability> BoundedNumberClass(const std::string& attributeName, uint32_t maximum)
{
    Common::shared_ptr<Core::Capability> node = OpenClass(attributeName, ATTR_VALUE_INSTANCE_TYPE_NUMERIC);
    PublishValue(*node, ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue(std::to_string(maximum)));
    return node;
}

// A number given freely with one empty value.
Common::shared_ptr<Core::Capability> EmptyNumberClass(const std::string& attributeName)
{
    Common::shared_ptr<Core::Capability> node = OpenClass(attributeName, ATTR_VALUE_INSTANCE_TYPE_NUMERIC);
    node->AddCapability(ValueInstance("", false, false));
    return node;
}

}  // namespace

Common::shared_ptr<Core::Capability> BufferAddressClass()
{
    return EmptyNumberClass(ATTR_NAME_BUFFER_ADDRESS);
}

Common::shared_ptr<Core::Capability> BufferSizeClass()
{
    return EmptyNumberClass(ATTR_NAME_BUFFER_SIZE);
}

Common::shared_ptr<Core::Capability> BufferSizeClass(uint32_t maximum)
{
    Common::shared_ptr<Core::Capability> node = BoundedNumberClass(ATTR_NAME_BUFFER_SIZE, maximum);
    node->AddCapability(ValueInstance("", false, false));
    return node;
}

Common::shared_ptr<Core::Capability> DefaultedNumberClass(const std::string& attributeName, uint32_t maximum,
                                                       uint32_t defaultValue)
{
    Common::shared_ptr<Core::Capability> node = BoundedNumberClass(attributeName, maximum);
    node->AddCapability(ValueInstance(std::to_string(defaultValue), true, true));
    return node;
}

}  // namespace Operations
