#pragma once
// Capabilities: a small tree of attribute records telling which settings an
// operation can change and which values each accepts. The root is a bare
// "ATTR_NAME_CAPABILITY"; below it one CapabilityClass per settable attribute,
// each with one CapabilityInstance per accepted value.

#include <string>

#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeSource.h"
#include "velk/core/List.h"
#include "velk/core/SharedPtr.h"

namespace Core {

class Capability;

class CapabilitySubscriber {
public:
    virtual ~CapabilitySubscriber();
    virtual void AddCapability(Common::shared_ptr<Capability> child) = 0;
    virtual void RemoveCapability(Common::shared_ptr<Capability> child) = 0;
};

class Capability : public AttributePublisher, public AttributeSource, public CapabilitySubscriber {
public:
    using ChildIterator = Common::list<Common::shared_ptr<Capability>>::iterator;

    Capability();
    ~Capability() override;

    std::string GetName() const;
    ChildIterator BeginChildren();
    ChildIterator EndChildren();

    // Appends the child. An instance added to a class is renamed to the class's
    // attribute and replaces any earlier instance of the same value.
    void AddCapability(Common::shared_ptr<Capability> child) override;
    // Unlinks the first child entry holding the same object; nothing otherwise.
    void RemoveCapability(Common::shared_ptr<Capability> child) override;

protected:
    explicit Capability(const std::string& name);

private:
    std::string name_;
    Common::list<Common::shared_ptr<Capability>> children_;
};

}  // namespace Core

// One settable attribute with how its values are given.
class CapabilityClass : public Core::Capability {
public:
    CapabilityClass(const Core::AttributeValue& attributeName, const Core::AttributeValue& instanceType,
                    const Core::AttributeValue& cardinality, const Core::AttributeValue& action,
                    const Core::AttributeValue& instanceRange);
};

// One accepted value of a settable attribute.
class CapabilityInstance : public Core::Capability {
public:
    CapabilityInstance(const Core::AttributeValue& value, const bool& isDefault, const bool& isCurrent);
};
