#include "velk/core/AttributePublisher.h"

namespace Core {

void AttributePublisher::Publish(AttributeSubscriber& subscriber,
                                 const Common::pair<std::string, AttributeValue>& attribute, bool allowEmpty) {
    if (!allowEmpty && attribute.second.ToString().empty()) return;
    subscriber.AddAttribute(attribute);
}

}  // namespace Core
