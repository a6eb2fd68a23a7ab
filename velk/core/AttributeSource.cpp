/*
 * Implements the attribute store over a name-keyed map. Adders insert or replace by name, and each
 * reader looks the name up once and reads the entry it finds. The boolean tests compare what is
 * left of a value's text after skipping the name's length plus one characters.
 */
#include "velk/core/AttributeSource.h"

#include <utility>

namespace Core {

AttributeSource::AttributeSource(const AttributeSource& other) : AttributeSubscriber(other), attributes_(other.attributes_) {}

AttributeSource& AttributeSource::operator=(const AttributeSource& other) {
    if (this != &other) attributes_ = other.attributes_;
    return *this;
}

void AttributeSource::AddAttribute(const Common::pair<std::string, AttributeValue>& attribute) {
    attributes_.insertOrReplace(attribute);
}

void AttributeSource::AddAttribute(Common::pair<std::string, AttributeValue>&& attribute) {
    attributes_.insertOrReplace(std::move(attribute));
}

// erase reports whether the name was present, and that answer is returned unchanged.
bool AttributeSource::RemoveAttribute(const std::string& name) { return attributes_.erase(name); }

bool AttributeSource::HasAttribute(const std::string& name) const {
    return attributes_.lookup(name) != attributes_.end();
}

AttributeValue AttributeSource::GetAttribute(const std::string& name) const {
    // The end position's element is the default value holding empty text.
    return attributes_.lookup(name)->second;
}

std::string AttributeSource::GetAttributeText(const std::string& name) const {
    return attributes_.lookup(name)->second.ToString();
}

// Both tests are needed: an absent name never matches, not even empty text.
bool AttributeSource::HasAttributeValue(const std::string& name, const std::string& text) const {
    AttributeIterator found = attributes_.lookup(name);
    return found != attributes_.end() && found->second == text;
}

bool AttributeSource::IsAttributeTrue(const std::string& name) const { return HasBooleanTail(name, "_TRUE"); }

bool AttributeSource::IsAttributeFalse(const std::string& name) const { return HasBooleanTail(name, "_FALSE"); }

bool AttributeSource::HasBooleanTail(const std::string& name, const char* tail) const {
    AttributeIterator found = attributes_.lookup(name);
    if (found == attributes_.end()) return false;
    std::string converted;
    const std::string& text = found->second.TextIn(converted);
    // Example: for the name "ATTR_NAME_FOO" (13 characters) 14 are skipped, so
    // "ATTR_VALUE_FOO_TRUE" leaves "_TRUE" and reads as true.
    const std::size_t skipped = name.size() + 1;
    // A value shorter than the name plus one character is neither true nor false.
    if (text.size() < skipped) return false;
    // The guard above keeps skipped within the text, as std::string::compare requires (it throws
    // otherwise); a text exactly skipped long compares an empty rest and is false.
    return text.compare(skipped, std::string::npos, tail) == 0;
}

void AttributeSource::ClearAttributes() { attributes_ = AttributeMap(); }

}  // namespace Core
