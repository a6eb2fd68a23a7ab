// Attribute values, the attribute store and its readers, the boolean rule and
// publishing.

#include "attribute_names.h"
#include "velk/core/AttributeConstants.h"
#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeSource.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/OperationReturn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Wraps each C string as a text value, keeping the given order, so a case can state a whole list
// of texts in one expression.
Common::list<Core::AttributeValue> listOf(std::initializer_list<const char*> texts) {
    Common::list<Core::AttributeValue> values;
    for (const char* text : texts) values.push_back(Core::AttributeValue(text));
    return values;
}

// A subscriber that records what it receives, in order.
class Recorder : public Core::AttributeSubscriber {
public:
    // Records each attribute as name=text, using the value's ToString, so the tests compare a
    // plain sequence of strings.
    void AddAttribute(const Attribute& attribute) override {
        received.push_back(attribute.first + "=" + attribute.second.ToString());
    }
    // Removals are not recorded, and the recorder always reports that nothing was removed.
    bool RemoveAttribute(const std::string&) override { return false; }
    std::vector<std::string> received;
};

// Each case pairs a value with the text ToString is expected to give. The same text must also
// compare equal through operator== against a string, for every kind of value, including lists and
// an empty map.
TEST(AttributesValue, TextOfEachKindOfValue) {
    struct Case {
        Core::AttributeValue value;
        std::string text;
    };
    const Case cases[] = {
        {Core::AttributeValue(), ""},
        {Core::AttributeValue("text"), "text"},
        {Core::AttributeValue(static_cast<const char*>(nullptr)), ""},
        {Core::AttributeValue(std::string("std")), "std"},
        {Core::AttributeValue(static_cast<unsigned char>(8)), "8"},
        {Core::AttributeValue(static_cast<unsigned short>(16)), "16"},
        {Core::AttributeValue(-32), "-32"},
        {Core::AttributeValue(32u), "32"},
        {Core::AttributeValue(64ull), "64"},
        {Core::AttributeValue(0.25), "0.250000"},
        {Core::AttributeValue(listOf({"a", "b", "c"})), "  "},
        {Core::AttributeValue(listOf({"a"})), ""},
        {Core::AttributeValue(Common::map<std::string, Core::AttributeValue>()), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.ToString(), c.text);
        EXPECT_TRUE(c.value == c.text);
        // The convertible text of the base stays empty.
        Core::AttributeValue copy(c.value);
        // The cast calls ToString through the Common::Convertible base. The test expects that call
        // to answer empty for every value, so the texts above come from AttributeValue's own
        // ToString and not from the base's.
        EXPECT_EQ(static_cast<Common::Convertible&>(copy).ToString(), "");
    }
}

TEST(AttributesValue, TypedReadsAndLists) {
    Core::AttributeValue number(static_cast<unsigned short>(512));
    EXPECT_EQ(number.GetValue<unsigned short>(), 512);
    // A typed read answers only for the exact stored type: the value holds an unsigned short, so
    // asking for unsigned int yields 0 instead of 512.
    EXPECT_EQ(number.GetValue<unsigned int>(), 0u);
    // A value that is not a list converts to an empty list rather than failing.
    EXPECT_EQ(number.ToList().size(), 0u);

    Core::AttributeValue values(listOf({"x", "y"}));
    Common::list<Core::AttributeValue> back = values.ToList();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.begin()->ToString(), "x");
    EXPECT_EQ((++back.begin())->ToString(), "y");

    Core::AttributeValue copy(values);
    // A copy holds an equal underlying Any, and this includes the list contents.
    EXPECT_TRUE(copy.GetAny() == values.GetAny());
}

// Two lists are equal when they have the same length and every element of the left list has an
// equal element somewhere in the right one. For example, {x,x} against {x,y} is equal because each
// x is found, while {x,y} against {x,x} is not, because y is missing.
TEST(AttributesValue, ListsCompareAsBagsFromTheLeftSide) {
    struct Case {
        Common::list<Core::AttributeValue> a;
        Common::list<Core::AttributeValue> b;
        bool equal;
    };
    Common::list<Core::AttributeValue> mixed = listOf({"1"});
    // The list holds the text 1 and then the number 1, so the element types differ while their
    // texts match.
    mixed.push_back(Core::AttributeValue(1));
    const Case cases[] = {
        {listOf({"x", "x"}), listOf({"x", "y"}), true},
        {listOf({"x", "y"}), listOf({"x", "x"}), false},
        {listOf({"a", "b"}), listOf({"b", "a"}), true},
        {listOf({"a"}), listOf({"a", "a"}), false},
        {listOf({}), listOf({}), true},
        {listOf({"1", "1"}), mixed, true},
        {mixed, listOf({"1", "1"}), false},  // the number 1 is not the text 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Core::AttributeValue(c.a).GetAny() == Core::AttributeValue(c.b).GetAny(), c.equal);
    }
}

// Map values compare by key and by stored value, with the value's type counted. Changing n from
// the number 3 to the text 3 makes the maps unequal, and so does adding a key.
TEST(AttributesValue, MapsCompareEntryByEntry) {
    Common::map<std::string, Core::AttributeValue> a;
    a["k"] = Core::AttributeValue("v");
    a["n"] = Core::AttributeValue(3u);
    Common::map<std::string, Core::AttributeValue> b(a);
    EXPECT_TRUE(Core::AttributeValue(a).GetAny() == Core::AttributeValue(b).GetAny());
    b["n"] = Core::AttributeValue("3");  // same text, other type
    EXPECT_FALSE(Core::AttributeValue(a).GetAny() == Core::AttributeValue(b).GetAny());
    b["n"] = Core::AttributeValue(3u);
    b["extra"] = Core::AttributeValue("");
    EXPECT_FALSE(Core::AttributeValue(a).GetAny() == Core::AttributeValue(b).GetAny());
}

// An attribute stored with empty text counts as present. An absent name reads as empty text from
// both readers, but it fails every presence and value check, and removing it reports false.
TEST(AttributesSource, PresentEmptyAndAbsentNames) {
    Core::AttributeSource source;
    source.AddAttribute(Attribute("ATTR_NAME_EMPTY", Core::AttributeValue("")));

    EXPECT_TRUE(source.HasAttribute("ATTR_NAME_EMPTY"));
    EXPECT_EQ(source.GetAttributeText("ATTR_NAME_EMPTY"), "");
    EXPECT_TRUE(source.HasAttributeValue("ATTR_NAME_EMPTY", ""));

    EXPECT_FALSE(source.HasAttribute("ATTR_NAME_ABSENT"));
    EXPECT_EQ(source.GetAttribute("ATTR_NAME_ABSENT").ToString(), "");
    EXPECT_EQ(source.GetAttributeText("ATTR_NAME_ABSENT"), "");
    EXPECT_FALSE(source.HasAttributeValue("ATTR_NAME_ABSENT", ""));
    EXPECT_FALSE(source.IsAttributeTrue("ATTR_NAME_ABSENT"));
    EXPECT_FALSE(source.IsAttributeFalse("ATTR_NAME_ABSENT"));
    EXPECT_FALSE(source.RemoveAttribute("ATTR_NAME_ABSENT"));
}

// Storing a name again replaces its value without adding an entry. Names iterate in byte order, so
// A comes before AB and AB before B.
TEST(AttributesSource, LastStoreWinsAndOrderIsByName) {
    Core::AttributeSource source;
    source.AddAttribute(Attribute("B", Core::AttributeValue("1")));
    source.AddAttribute(Attribute("A", Core::AttributeValue("2")));
    source.AddAttribute(Attribute("B", Core::AttributeValue("3")));
    source.AddAttribute(Attribute("AB", Core::AttributeValue("4")));
    EXPECT_EQ(namesOf(source), (std::vector<std::string>{"A", "AB", "B"}));
    EXPECT_EQ(source.GetAttributeText("B"), "3");

    // The copy is separate: removing A from it leaves the source's three names untouched.
    Core::AttributeSource copy(source);
    EXPECT_TRUE(copy.RemoveAttribute("A"));
    EXPECT_EQ(namesOf(copy), (std::vector<std::string>{"AB", "B"}));
    EXPECT_EQ(namesOf(source), (std::vector<std::string>{"A", "AB", "B"}));

    copy = source;
    EXPECT_EQ(namesOf(copy), namesOf(source));
    copy.ClearAttributes();
    EXPECT_TRUE(namesOf(copy).empty());
    EXPECT_FALSE(copy.HasAttribute("B"));
    copy.AddAttribute(Attribute("C", Core::AttributeValue("5")));
    EXPECT_EQ(copy.GetAttributeText("C"), "5");
}

// The read before the removal fills the cache. RemoveAttribute must therefore drop the cached
// answer, so that later reads see N as absent and then see the new value w.
TEST(AttributesSource, ReadAfterRemoveSeesTheRemoval) {
    Core::AttributeSource source;
    source.AddAttribute(Attribute("N", Core::AttributeValue("v")));
    EXPECT_TRUE(source.HasAttribute("N"));  // remembered by the cache
    EXPECT_TRUE(source.RemoveAttribute("N"));
    EXPECT_FALSE(source.HasAttribute("N"));
    EXPECT_EQ(source.GetAttributeText("N"), "");
    source.AddAttribute(Attribute("N", Core::AttributeValue("w")));
    EXPECT_EQ(source.GetAttributeText("N"), "w");
}

// A value counts as true or false only by what remains after dropping the attribute name's length
// plus one characters, and that remainder must be exactly _TRUE or _FALSE, letter case included.
// The name here has 29 characters, so 30 are dropped: ATTR_VALUE_DUAL_DOMAIN_ENABLED_TRUE has 35
// characters, leaving _TRUE. Thirty x characters followed by _TRUE read true in the same way.
TEST(AttributesSource, BooleanRuleLooksOnlyAtTheTail) {
    const std::string name = "ATTR_NAME_DUAL_DOMAIN_ENABLED";
    struct Case {
        std::string value;
        bool isTrue;
        bool isFalse;
    };
    const Case cases[] = {
        {"ATTR_VALUE_DUAL_DOMAIN_ENABLED_TRUE", true, false},
        {"ATTR_VALUE_DUAL_DOMAIN_ENABLED_FALSE", false, true},
        {"ATTR_VALUE_DUAL_DOMAIN_ENABLED_TRUE_X", false, false},
        {"ATTR_VALUE_DUAL_DOMAIN_ENABLED_true", false, false},
        // Another stem of the same length: only the tail counts.
        {"ATTR_VALUE_SPARE_ACTIVATION_OK_TRUE", true, false},
        {"ATTR_VALUE_SPARE_ACTIVATION_OK_FALSE", false, true},
        // Too short to drop the name's length plus one: neither.
        {"", false, false},
        {"_TRUE", false, false},
        {std::string(name.size(), 'x'), false, false},
        {std::string(name.size() + 1, 'x'), false, false},
        {std::string(name.size() + 1, 'x') + "_TRUE", true, false},
    };
    for (const Case& c : cases) {
        Core::AttributeSource source;
        source.AddAttribute(Attribute(name, Core::AttributeValue(c.value)));
        EXPECT_EQ(source.IsAttributeTrue(name), c.isTrue) << c.value;
        EXPECT_EQ(source.IsAttributeFalse(name), c.isFalse) << c.value;
    }
}

// AddAttributes makes one AddAttribute call on the subscriber for each map entry, in the map's key
// order, and an empty value is included.
TEST(AttributesSubscriber, AddAttributesGoesInNameOrder) {
    Common::map<std::string, Core::AttributeValue> attributes;
    attributes["Z"] = Core::AttributeValue("1");
    attributes["A"] = Core::AttributeValue("2");
    attributes["M"] = Core::AttributeValue("");
    Recorder recorder;
    recorder.AddAttributes(attributes);
    EXPECT_EQ(recorder.received, (std::vector<std::string>{"A=2", "M=", "Z=1"}));
}

// Publish stores the attribute only when its text is non-empty or allowEmpty is set. Going by
// ToString, a one-element list counts as empty, while the number 0 renders as a digit and is
// stored.
TEST(AttributesPublisher, EmptyTextIsSkippedUnlessAllowed) {
    struct Case {
        Core::AttributeValue value;
        bool allowEmpty;
        bool stored;
    };
    const Case cases[] = {
        {Core::AttributeValue("text"), false, true},
        {Core::AttributeValue(""), false, false},
        {Core::AttributeValue(""), true, true},
        {Core::AttributeValue(listOf({"only"})), false, false},  // a one-element list reads empty
        {Core::AttributeValue(listOf({"only"})), true, true},
        {Core::AttributeValue(0u), false, true},  // the digit 0
    };
    for (const Case& c : cases) {
        Core::AttributeSource target;
        Core::AttributePublisher::Publish(target, Attribute("ATTR_NAME_X", c.value), c.allowEmpty);
        EXPECT_EQ(target.HasAttribute("ATTR_NAME_X"), c.stored) << c.value.ToString();
    }

    // A subscriber that only takes copies receives a temporary attribute too.
    Recorder recorder;
    // The value is built from a std::string temporary, so this publishes an rvalue attribute to a
    // subscriber whose AddAttribute takes a const reference.
    Core::AttributePublisher::Publish(recorder, Attribute("ATTR_NAME_X", std::string("moved")), false);
    const Attribute named("ATTR_NAME_Y", "copied");
    Core::AttributePublisher::Publish(recorder, named, false);
    // Empty text with allowEmpty false is skipped, which is why only two entries are recorded.
    Core::AttributePublisher::Publish(recorder, Attribute("ATTR_NAME_Z", ""), false);
    EXPECT_EQ(recorder.received, (std::vector<std::string>{"ATTR_NAME_X=moved", "ATTR_NAME_Y=copied"}));

    Core::AttributeSource target;
    // Publishing the same name twice to a store keeps the later value.
    Core::AttributePublisher::Publish(target, Attribute("ATTR_NAME_X", Core::AttributeValue("first")), false);
    Core::AttributePublisher::Publish(target, Attribute("ATTR_NAME_X", Core::AttributeValue("second")), false);
    EXPECT_EQ(target.GetAttributeText("ATTR_NAME_X"), "second");
}

}  // namespace
