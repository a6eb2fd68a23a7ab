// Capability trees: classes of settable attributes with their accepted values.

#include <gtest/gtest.h>

#include "velk/core/AttributeConstants.h"
#include "velk/core/Capability.h"

namespace {

using CapabilityPtr = Common::shared_ptr<Core::Capability>;

// Builds a class node for the given attribute, with string instances, single cardinality, absolute
// action and an empty range argument.
CapabilityPtr Class(const std::string& attribute) {
    return CapabilityPtr(new CapabilityClass(attribute, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_CARDINALITY_SINGLE,
                                             ATTR_VALUE_ACTION_ABSOLUTE, ""));
}

// Builds an instance node that holds the value, with its default and current flags.
CapabilityPtr Instance(const std::string& value, bool isDefault, bool isCurrent) {
    return CapabilityPtr(new CapabilityInstance(value, isDefault, isCurrent));
}

// Reads one attribute from each direct child, in child order, so a test can see both which name
// the values are stored under and how they are ordered.
std::vector<std::string> Texts(Core::Capability& node, const std::string& attribute) {
    std::vector<std::string> texts;
    for (auto it = node.BeginChildren(); it != node.EndChildren(); ++it) texts.push_back((*it)->GetAttributeText(attribute));
    return texts;
}

TEST(Capabilities, NodesCarryTheirKindAndConstructionAttributes) {
    Core::Capability root;
    EXPECT_EQ(root.GetName(), ATTR_NAME_CAPABILITY);
    EXPECT_TRUE(root.BeginAttributes() == root.EndAttributes());

    CapabilityPtr settable = Class("ATTR_NAME_MODE");
    EXPECT_EQ(settable->GetName(), ATTR_NAME_CAPABILITY_CLASS);
    EXPECT_EQ(settable->GetAttributeText(ATTR_NAME_ATTRIBUTE_NAME), "ATTR_NAME_MODE");
    EXPECT_EQ(settable->GetAttributeText(ATTR_NAME_CARDINALITY), ATTR_VALUE_CARDINALITY_SINGLE);
    EXPECT_TRUE(settable->HasAttribute(ATTR_NAME_INSTANCE_RANGE)) << "empty arguments are stored too";

    CapabilityPtr plain = Instance("A", false, false);
    EXPECT_EQ(plain->GetName(), ATTR_NAME_CAPABILITY_INSTANCE);
    // An instance with both flags false stores only its value, so it has exactly one attribute.
    EXPECT_EQ(std::distance(plain->BeginAttributes(), plain->EndAttributes()), 1);
    CapabilityPtr marked = Instance("B", true, true);
    EXPECT_EQ(marked->GetAttributeText(ATTR_NAME_CURRENT_VALUE), ATTR_VALUE_CURRENT_VALUE_TRUE);
    EXPECT_EQ(marked->GetAttributeText(ATTR_NAME_DEFAULT_VALUE), ATTR_VALUE_DEFAULT_VALUE_TRUE);
}

// Adding an instance to a class moves its value from the instance attribute to the class's
// attribute name. A value already present is replaced by the new instance, which is placed at the
// end: adding A, B and then A again leaves B, A, where the final A is the later object.
TEST(Capabilities, AnInstanceAddedToAClassIsNamedByTheClassAttributeAndUnique) {
    CapabilityPtr settable = Class("ATTR_NAME_MODE");
    CapabilityPtr first = Instance("A", false, false);
    settable->AddCapability(first);
    EXPECT_FALSE(first->HasAttribute(ATTR_NAME_CAPABILITY_INSTANCE));
    EXPECT_EQ(first->GetAttributeText("ATTR_NAME_MODE"), "A");

    settable->AddCapability(Instance("B", false, false));
    CapabilityPtr again = Instance("A", true, false);
    settable->AddCapability(again);
    EXPECT_EQ(Texts(*settable, "ATTR_NAME_MODE"), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ((*--settable->EndChildren()).get(), again.get());

    // Outside a class, instances are appended unchanged.
    Core::Capability root;
    root.AddCapability(Instance("A", false, false));
    root.AddCapability(Instance("A", false, false));
    EXPECT_EQ(Texts(root, ATTR_NAME_CAPABILITY_INSTANCE), (std::vector<std::string>{"A", "A"}));
}

// RemoveCapability matches by object identity, so removing an equal but separate class node leaves
// the child in place.
TEST(Capabilities, RemovingUnlinksOnlyTheSameObject) {
    Core::Capability root;
    CapabilityPtr child = Class("ATTR_NAME_MODE");
    root.AddCapability(child);
    root.RemoveCapability(Class("ATTR_NAME_MODE"));
    EXPECT_EQ(std::distance(root.BeginChildren(), root.EndChildren()), 1);
    root.RemoveCapability(child);
    EXPECT_TRUE(root.BeginChildren() == root.EndChildren());
}

}  // namespace
