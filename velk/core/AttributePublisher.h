#pragma once
// Base of the producers of attributes (devices, operations, results). Publish
// hands one attribute to the store being filled; an attribute whose text is
// empty is skipped unless the producer asks for it to be kept.

#include "velk/core/AttributeSubscriber.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Pair.h"

#include <string>

namespace Core {

class AttributePublisher {
public:
    virtual ~AttributePublisher() = default;

    static void Publish(AttributeSubscriber& subscriber, const Common::pair<std::string, AttributeValue>& attribute,
                        bool allowEmpty);
    // As above, handing a temporary attribute on to be taken over.
    static void Publish(AttributeSubscriber& subscriber, Common::pair<std::string, AttributeValue>&& attribute,
                        bool allowEmpty);
};

}  // namespace Core
