/*
 * Feeds every entry of a map to the subscriber's virtual AddAttribute, one at a time.
 */
#include "velk/core/AttributeSubscriber.h"

namespace Core {

void AttributeSubscriber::AddAttributes(const Common::map<std::string, AttributeValue>& attributes) {
    for (auto it = attributes.begin(); it != attributes.end(); ++it) AddAttribute(*it);
}

}  // namespace Core
