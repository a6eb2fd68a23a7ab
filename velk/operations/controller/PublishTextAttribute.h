#pragma once
// Publishes a text attribute as it is, an empty text included (unlike
// Core::AttributePublisher::Publish, which leaves an empty value out).

#include <string>

#include "velk/core/AttributeSubscriber.h"

namespace Operations {

// Hands (name, text) to the target's AddAttribute, replacing an earlier value.
void PublishTextAttribute(Core::AttributeSubscriber& target, std::string name, std::string text);

}  // namespace Operations
