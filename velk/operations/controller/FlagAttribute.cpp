/*
 * Flag publishing and flag testing both build the value through FlagValue, so a flag written by
 * PublishFlag is always the one IsFlagTrue looks for.
 */
#include "velk/operations/controller/FlagAttribute.h"

#include "velk/core/AttributeValue.h"
#include "velk/core/Pair.h"

namespace Operations {

std::string FlagValue(const std::string& name, bool value)
{
    static const std::string kNamePrefix = "ATTR_NAME_";
    // A name without the prefix, including one shorter than it, is kept whole: "X" with false
    // gives "ATTR_VALUE_X_FALSE".
    const std::string stem = name.compare(0, kNamePrefix.size(), kNamePrefix) == 0 ? name.substr(kNamePrefix.size())
                                                                                   : name;
    return "ATTR_VALUE_" + stem + (value ? "_TRUE" : "_FALSE");
}

void PublishFlag(Core::AttributeSubscriber& target, const std::string& name, bool value)
{
    target.AddAttribute(Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(FlagValue(name, value))));
}

bool IsFlagTrue(const Core::AttributeSource& source, const std::string& name)
{
    return source.HasAttributeValue(name, FlagValue(name, true));
}

}  // namespace Operations
