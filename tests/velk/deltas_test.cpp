// Differences between two states of a device subtree, as event records.

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "device_test_support.h"
#include "velk/core/EventDelta.h"
#include "velk/core/EventSource.h"

namespace {

using namespace velktest;

// The tag gives the test devices a type name and a unique-id prefix; as the expected ids show,
// prefix and key are joined by a colon and ancestors by commas, e.g. "R:0,N:a".
struct DeltaRootTag { static constexpr const char* kType = "TEST_DELTA_ROOT"; static constexpr const char* kPrefix = "R"; };
struct DeltaNodeTag { static constexpr const char* kType = "TEST_DELTA_NODE"; static constexpr const char* kPrefix = "N"; };
using Root = TestRoot<DeltaRootTag>;
using Node = TestDevice<DeltaNodeTag>;

// Flattens each published event into a name-to-text map, keeping arrival order so tests can check
// event order as well as single attributes.
class Recorder : public Core::EventSubscriber {
public:
    void AddEvent(Core::AttributeSource& event) override {
        std::map<std::string, std::string> record;
        for (auto it = event.BeginAttributes(); it != event.EndAttributes(); ++it) {
            record[it->first] = it->second.ToString();
        }
        events.push_back(record);
    }
    // "<qualifier word> <unique id> [<attribute> <old>-><new>]" per event.
    std::vector<std::string> Summary() const {
        std::vector<std::string> lines;
        // Each record is copied because operator[] may insert and so cannot be called on the const
        // events.
        for (auto record : events) {
            std::string qualifier = record[ATTR_NAME_EVENT_QUALIFIER];
            // Keeps what follows the last "QUALIFIER_", 10 characters long, so the summaries read
            // "CHANGED_DEVICE", "NEW_DEVICE" or "DELETED_DEVICE".
            qualifier = qualifier.substr(qualifier.rfind("QUALIFIER_") + 10);
            std::string line = qualifier + " " + record[ATTR_NAME_UNIQUE_ID];
            if (record.count(ATTR_NAME_ATTR_NAME)) {
                // An absent old or new value prints as "~", which tells a missing value apart from
                // an empty one.
                line += " " + record[ATTR_NAME_ATTR_NAME] + " " + (record.count(ATTR_NAME_OLD_VALUE) ? record[ATTR_NAME_OLD_VALUE] : "~") +
                        "->" + (record.count(ATTR_NAME_NEW_VALUE) ? record[ATTR_NAME_NEW_VALUE] : "~");
            }
            lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::map<std::string, std::string>> events;
};

// Creates a node with key, attaches it under parent and returns it so deeper levels can be added.
DevicePtr Child(const DevicePtr& parent, const std::string& key) {
    DevicePtr node(new Node(key));
    parent->AddDevice(node);
    return node;
}

class Deltas : public ::testing::Test {
protected:
    // A fresh recorder and delta for each test.
    Common::shared_ptr<Recorder> recorder{new Recorder()};
    EventDelta delta;
};

TEST_F(Deltas, AttributeChangesAreReportedOnePerName) {
    DevicePtr before = Root::Create("0");
    DevicePtr after = Root::Create("0");
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"A", "1"}, {"B", "2"}, {"C", "3"}}) {
        before->AddAttribute(Attribute(name, value));
    }
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"A", "1"}, {"B", "9"}, {"C", ""}, {"D", "4"}}) {
        after->AddAttribute(Attribute(name, value));
    }
    before->AddAttribute(Attribute("Z", Core::AttributeValue(Common::Any())));
    after->AddAttribute(Attribute("Z", Core::AttributeValue(Common::Any())));

    delta.PublishTreeDelta(recorder, before, after);
    // A is equal and gives nothing; B changes; C set to empty text comes with no new value; Z, an
    // empty Any on both sides, is still reported with neither value; D, absent before, comes after
    // all the attributes of the old state.
    EXPECT_EQ(recorder->Summary(), (std::vector<std::string>{"CHANGED_DEVICE R:0 B 2->9", "CHANGED_DEVICE R:0 C 3->~",
                                                            "CHANGED_DEVICE R:0 Z ~->~", "CHANGED_DEVICE R:0 D ~->4"}));
    std::map<std::string, std::string> first = recorder->events.front();
    EXPECT_EQ(first[ATTR_NAME_TYPE], "TEST_DELTA_ROOT");
    EXPECT_FALSE(first.count("A")) << "a changed event does not carry the device's attributes";
    // The stamp is four digits followed by five groups of a colon and two digits.
    EXPECT_TRUE(std::regex_match(first[ATTR_NAME_EVENT_TIME_STAMP], std::regex(R"(\d{4}(:\d\d){5})")))
        << first[ATTR_NAME_EVENT_TIME_STAMP];
}

TEST_F(Deltas, VanishedAndAppearedSubtreesAreReportedDeviceByDevice) {
    DevicePtr before = Root::Create("0");
    DevicePtr a = Child(before, "a");
    Child(a, "a1");
    Child(before, "b");
    DevicePtr after = Root::Create("0");
    Child(after, "b");
    DevicePtr c = Child(after, "c");
    Child(c, "c1");
    Child(c, "c2");
    c->AddAttribute(Attribute("SERIAL", "S1"));

    delta.PublishTreeDelta(recorder, before, after);
    // Deleted devices come before new ones, and each subtree is listed parent first; b, present on
    // both sides and unchanged, gives nothing.
    EXPECT_EQ(recorder->Summary(),
              (std::vector<std::string>{"DELETED_DEVICE R:0,N:a", "DELETED_DEVICE R:0,N:a,N:a1", "NEW_DEVICE R:0,N:c",
                                        "NEW_DEVICE R:0,N:c,N:c1", "NEW_DEVICE R:0,N:c,N:c2"}));
    EXPECT_EQ(recorder->events[2]["SERIAL"], "S1") << "a device event carries the device's attributes";

    recorder->events.clear();
    delta.PublishTreeDelta(recorder, after, after);
    EXPECT_TRUE(recorder->events.empty()) << "identical subtrees give no event";
}

TEST_F(Deltas, DifferentTopDevicesStillHaveTheirChildrenCompared) {
    DevicePtr before = Root::Create("0");
    DevicePtr after = Root::Create("1");
    before->AddAttribute(Attribute("ONLY_BEFORE", "x"));
    Child(before, "a")->AddAttribute(Attribute("V", "1"));
    Child(after, "a")->AddAttribute(Attribute("V", "2"));

    delta.PublishTreeDelta(recorder, before, after);
    // The two roots differ in id but give no event of their own, not even for the attribute only
    // the old root has; child a is matched by key and reports both its unique id change and its V
    // change.
    EXPECT_EQ(recorder->Summary(), (std::vector<std::string>{"CHANGED_DEVICE R:0,N:a ATTR_NAME_UNIQUE_ID R:0,N:a->R:1,N:a",
                                                            "CHANGED_DEVICE R:0,N:a V 1->2"}));
}

}  // namespace
