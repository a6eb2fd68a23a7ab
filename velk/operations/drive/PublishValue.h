#pragma once
// One attribute handed to a device or an operation's result by the drive and
// volume reads: a value whose text is empty is left out.

#include <string>

#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeValue.h"

namespace Operations {

inline void PublishValue(Core::AttributeSubscriber& target, const std::string& name, const Core::AttributeValue& value)
{
    Core::AttributePublisher::Publish(target, Common::pair<std::string, Core::AttributeValue>(name, value), false);
}

}  // namespace Operations
