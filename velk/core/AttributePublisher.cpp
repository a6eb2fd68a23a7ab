/*
 * Hands an attribute to a subscriber's AddAttribute unless its text is empty and empty text is not
 * allowed.
 */
#include "velk/core/AttributePublisher.h"

#include <utility>

namespace Core {

void AttributePublisher::Publish(AttributeSubscriber& subscriber,
                                 const Common::pair<std::string, AttributeValue>& attribute, bool allowEmpty) {
    // A value that is not text is tested on its converted text, so a map value, whose text is
    // always empty, is dropped here.
    if (!allowEmpty && attribute.second.HasEmptyText()) return;
    subscriber.AddAttribute(attribute);
}

void AttributePublisher::Publish(AttributeSubscriber& subscriber, Common::pair<std::string, AttributeValue>&& attribute,
                                 bool allowEmpty) {
    if (!allowEmpty && attribute.second.HasEmptyText()) return;
    subscriber.AddAttribute(std::move(attribute));
}

}  // namespace Core
