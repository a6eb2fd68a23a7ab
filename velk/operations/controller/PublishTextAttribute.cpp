#include "velk/operations/controller/PublishTextAttribute.h"

#include <utility>

#include "velk/core/AttributeValue.h"
#include "velk/core/Pair.h"

namespace Operations {

void PublishTextAttribute(Core::AttributeSubscriber& target, std::string name, std::string text)
{
    target.AddAttribute(Common::pair<std::string, Core::AttributeValue>(std::move(name), Core::AttributeValue(text)));
}

}  // namespace Operations
