#pragma once
// An attribute store: the attribute map of a device, an operation result, a
// filter result or a capability. Readers use the map's remembering look-up,
// so the habitual presence test followed by a read walks the map once.

#include "velk/core/AttributeSubscriber.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Map.h"
#include "velk/core/Pair.h"

#include <string>

namespace Core {

class AttributeSource : public AttributeSubscriber {
public:
    using AttributeMap = Common::map<std::string, AttributeValue>;
    using AttributeIterator = AttributeMap::const_iterator;

    AttributeSource() = default;
    AttributeSource(const AttributeSource& other);
    AttributeSource& operator=(const AttributeSource& other);
    ~AttributeSource() override = default;

    // Stores the attribute, replacing one of the same name.
    void AddAttribute(const Common::pair<std::string, AttributeValue>& attribute) override;
    // True when the attribute was present.
    bool RemoveAttribute(const std::string& name) override;
    // As above, moving a temporary attribute into the map.
    void AddAttribute(Common::pair<std::string, AttributeValue>&& attribute) override;

    bool HasAttribute(const std::string& name) const;
    // A copy of the value; an absent name reads as a value holding empty text.
    AttributeValue GetAttribute(const std::string& name) const;
    std::string GetAttributeText(const std::string& name) const;
    bool HasAttributeValue(const std::string& name, const std::string& text) const;

    // A boolean value is the name's own "ATTR_VALUE_" stem followed by
    // "_TRUE" or "_FALSE": after dropping the name's length plus one
    // characters of the value, the rest must be exactly that tail.
    bool IsAttributeTrue(const std::string& name) const;
    bool IsAttributeFalse(const std::string& name) const;

    AttributeIterator BeginAttributes() const { return attributes_.begin(); }
    AttributeIterator EndAttributes() const { return attributes_.end(); }

    // Replaces the map by an empty one.
    void ClearAttributes();

private:
    bool HasBooleanTail(const std::string& name, const char* tail) const;

    AttributeMap attributes_;
};

}  // namespace Core
