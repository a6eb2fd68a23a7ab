/*
 * Implements the capability tree. Each node has a name and attributes and keeps its children as
 * shared pointers in the order they were added. An instance added to a class is rewritten to carry
 * the class's attribute name, and siblings with the same value are dropped. The class and instance
 * constructors fill their nodes with attributes.
 */
#include "velk/core/Capability.h"

#include "velk/core/AttributeConstants.h"

namespace Core {

namespace {

using Attribute = Common::pair<std::string, AttributeValue>;

}  // namespace

CapabilitySubscriber::~CapabilitySubscriber() = default;

Capability::Capability() : name_(ATTR_NAME_CAPABILITY) {}

Capability::Capability(const std::string& name) : name_(name) {}

Capability::~Capability() = default;

std::string Capability::GetName() const { return name_; }

Capability::ChildIterator Capability::BeginChildren() { return children_.begin(); }

Capability::ChildIterator Capability::EndChildren() { return children_.end(); }

void Capability::AddCapability(Common::shared_ptr<Capability> child) {
    // The child itself is changed, so every holder of this shared pointer sees the renamed
    // attribute. Example: a class with attribute name "Mode" given an instance "Fast" turns it
    // into Mode=Fast and removes any earlier Mode=Fast child, so the later instance stays.
    if (name_ == ATTR_NAME_CAPABILITY_CLASS && child->GetName() == ATTR_NAME_CAPABILITY_INSTANCE) {
        const std::string attributeName = GetAttributeText(ATTR_NAME_ATTRIBUTE_NAME);
        const std::string value = child->GetAttributeText(ATTR_NAME_CAPABILITY_INSTANCE);
        child->AddAttribute(Attribute(attributeName, AttributeValue(value)));
        child->RemoveAttribute(ATTR_NAME_CAPABILITY_INSTANCE);
        for (ChildIterator it = children_.begin(); it != children_.end();) {
            if ((*it)->HasAttributeValue(attributeName, value)) {
                // erase hands back the next position, which keeps the walk valid after a removal.
                it = children_.erase(it);
            } else {
                ++it;
            }
        }
    }
    children_.push_back(child);
}

void Capability::RemoveCapability(Common::shared_ptr<Capability> child) {
    for (ChildIterator it = children_.begin(); it != children_.end(); ++it) {
        // Identity, not equal attributes, decides; returning right after erase avoids using the
        // invalidated iterator.
        if (it->get() == child.get()) {
            children_.erase(it);
            return;
        }
    }
}

}  // namespace Core

namespace {
using Attribute = Common::pair<std::string, Core::AttributeValue>;
}

CapabilityClass::CapabilityClass(const Core::AttributeValue& attributeName, const Core::AttributeValue& instanceType,
                                 const Core::AttributeValue& cardinality, const Core::AttributeValue& action,
                                 const Core::AttributeValue& instanceRange)
    : Core::Capability(ATTR_NAME_CAPABILITY_CLASS) {
    // AddAttribute stores directly, so an empty value is kept here, unlike Publish without
    // allowEmpty.
    AddAttribute(Attribute(ATTR_NAME_ATTRIBUTE_NAME, attributeName));
    AddAttribute(Attribute(ATTR_NAME_INSTANCE_TYPE, instanceType));
    AddAttribute(Attribute(ATTR_NAME_CARDINALITY, cardinality));
    AddAttribute(Attribute(ATTR_NAME_ACTION, action));
    AddAttribute(Attribute(ATTR_NAME_INSTANCE_RANGE, instanceRange));
}

CapabilityInstance::CapabilityInstance(const Core::AttributeValue& value, const bool& isDefault, const bool& isCurrent)
    : Core::Capability(ATTR_NAME_CAPABILITY_INSTANCE) {
    AddAttribute(Attribute(ATTR_NAME_CAPABILITY_INSTANCE, value));
    // A false flag adds nothing, so the attribute is absent and IsAttributeTrue reads false.
    if (isCurrent) AddAttribute(Attribute(ATTR_NAME_CURRENT_VALUE, Core::AttributeValue(ATTR_VALUE_CURRENT_VALUE_TRUE)));
    if (isDefault) AddAttribute(Attribute(ATTR_NAME_DEFAULT_VALUE, Core::AttributeValue(ATTR_VALUE_DEFAULT_VALUE_TRUE)));
}
