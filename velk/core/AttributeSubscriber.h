#pragma once
// Receiving side of attributes: something that attributes can be added to and
// removed from by name.

#include "velk/core/AttributeValue.h"
#include "velk/core/Map.h"
#include "velk/core/Pair.h"

#include <string>

namespace Core {

class AttributeSubscriber {
public:
    virtual ~AttributeSubscriber() = default;
    virtual void AddAttribute(const Common::pair<std::string, AttributeValue>& attribute) = 0;
    virtual bool RemoveAttribute(const std::string& name) = 0;
    // A temporary attribute, which the store may take over instead of
    // copying; a subscriber that does not receives it as a copy.
    virtual void AddAttribute(Common::pair<std::string, AttributeValue>&& attribute) {
        AddAttribute(static_cast<const Common::pair<std::string, AttributeValue>&>(attribute));
    }

    // Adds every entry through AddAttribute, in ascending name order.
    void AddAttributes(const Common::map<std::string, AttributeValue>& attributes);
};

}  // namespace Core
