// The device tree: attaching and updating discovered devices, the count of
// identity changes, removal, running operations, associations, shared
// pointers and tree copies.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "device_test_support.h"
#include "velk/core/DeviceAssociation.h"
#include "velk/core/DeviceFactory.h"
#include "velk/schema/ModRoot.h"

namespace {

using namespace velktest;

struct ModelRootTag { static constexpr const char* kType = "TEST_MODEL_ROOT"; static constexpr const char* kPrefix = "R"; };
struct ModelNodeTag { static constexpr const char* kType = "TEST_MODEL_NODE"; static constexpr const char* kPrefix = "N"; };
using Root = TestRoot<ModelRootTag>;
using Node = TestDevice<ModelNodeTag>;

// Creates an unattached node, with one attribute when a name is given.
DevicePtr NewNode(const std::string& key, const std::string& attribute = "", const std::string& value = "") {
    DevicePtr node(new Node(key));
    if (!attribute.empty()) node->AddAttribute(Attribute(attribute, value));
    return node;
}

// Attaches a new node, expects AddDevice to report it as newly added, and returns it so the test
// can go on with it.
DevicePtr Attach(const DevicePtr& parent, const std::string& key) {
    DevicePtr node = NewNode(key);
    EXPECT_TRUE(parent->AddDevice(node));
    return node;
}

TEST(DeviceModel, PublishedDeviceIsAttachedWithIdBuiltAfterItsParent) {
    DevicePtr root = Root::Create("0");
    DevicePtr node = Attach(root, "a");
    EXPECT_TRUE(node->HasParent());
    EXPECT_EQ(node->GetParent().get(), root.get());
    EXPECT_EQ(node->GetAttributeText(ATTR_NAME_UNIQUE_ID), "R:0,N:a");
    // A separately made node with the same key is found, so HasChild matches by key rather than by
    // the object itself.
    EXPECT_TRUE(root->HasChild(NewNode("a")));
    EXPECT_FALSE(root->HasChild(NewNode("b")));
}

TEST(DeviceModel, RediscoveredTwinIsUpdatedInPlace) {
    DevicePtr root = Root::Create("0");
    DevicePtr existing = NewNode("a", "KEEP", "old");
    existing->AddAttribute(Attribute("CHANGE", "old"));
    ASSERT_TRUE(root->AddDevice(existing));

    DevicePtr twin = NewNode("a", "CHANGE", "new");
    // A child with the same key already exists, so AddDevice returns false and updates that child
    // from the twin: updates counts the calls, lastTwin records the source, CHANGE takes the
    // twin's value, KEEP stays, and the twin is never attached.
    EXPECT_FALSE(root->AddDevice(twin));
    EXPECT_EQ(ChildKeys(*root).size(), 1u);
    EXPECT_EQ(static_cast<Node&>(*existing).updates, 1);
    EXPECT_EQ(static_cast<Node&>(*existing).lastTwin, twin.get());
    EXPECT_EQ(existing->GetAttributeText("KEEP"), "old");
    EXPECT_EQ(existing->GetAttributeText("CHANGE"), "new");
    EXPECT_EQ(existing->GetAttributeText(ATTR_NAME_UNIQUE_ID), "R:0,N:a");
    EXPECT_FALSE(twin->HasParent());
}

TEST(DeviceModel, ADevicePublishedAgainToItsOwnParentStaysAsItIs) {
    DevicePtr root = Root::Create("0");
    DevicePtr node = NewNode("a", "KEEP", "old");
    for (int i = 0; i < 8; ++i) node->AddAttribute(Attribute("EXTRA" + std::to_string(i), "x"));
    ASSERT_TRUE(root->AddDevice(node));

    // Adding the same object again is not a twin update: updates stays 0 and no attribute is lost.
    EXPECT_FALSE(root->AddDevice(node));
    EXPECT_EQ(ChildKeys(*root).size(), 1u);
    EXPECT_EQ(static_cast<Node&>(*node).updates, 0);
    EXPECT_EQ(node->GetAttributeText("KEEP"), "old");
    EXPECT_EQ(node->GetAttributeText(ATTR_NAME_UNIQUE_ID), "R:0,N:a");
    EXPECT_TRUE(node->IsPresent());
}

// What may change which device a search by unique id finds first is
// counted: a newcomer attached, a unique id taken in place or given back by
// a twin. A twin found again with the same id is not, even when its update
// clears and refills the attributes, nor a unique id given again, nor any
// other attribute.
TEST(DeviceModel, IdentityChangesCountWhatCanMoveASearchByUniqueId) {
    struct Case {
        const char* what;
        std::function<void(const DevicePtr& root, const DevicePtr& child)> change;
        bool counted;
    };
    const Case cases[] = {
        {"a newcomer attached", [](const DevicePtr& root, const DevicePtr&) { Attach(root, "b"); }, true},
        {"a twin found again",
         [](const DevicePtr& root, const DevicePtr&) { EXPECT_FALSE(root->AddDevice(NewNode("a"))); }, false},
        {"a twin found again, its update clearing the attributes",
         [](const DevicePtr& root, const DevicePtr& child) {
             // Makes the node's update clear its attributes before refilling them; the unique id
             // must come back unchanged, and no change may be counted.
             static_cast<Node&>(*child).clearsOnUpdate = true;
             EXPECT_FALSE(root->AddDevice(NewNode("a")));
             EXPECT_EQ(child->GetAttributeText(ATTR_NAME_UNIQUE_ID), "R:0,N:a");
         },
         false},
        {"a twin found again, giving back a removed id",
         [](const DevicePtr& root, const DevicePtr& child) {
             // With its unique id removed, the twin's update gives the id back, which counts.
             child->RemoveAttribute(ATTR_NAME_UNIQUE_ID);
             EXPECT_FALSE(root->AddDevice(NewNode("a")));
         },
         true},
        {"a unique id taken in place",
         [](const DevicePtr&, const DevicePtr& child) { child->AddAttribute(Attribute(ATTR_NAME_UNIQUE_ID, "other")); },
         true},
        {"a unique id taken in place from a kept attribute",
         [](const DevicePtr&, const DevicePtr& child) {
             // A named const attribute rather than a temporary must be counted the same way.
             const Attribute kept(ATTR_NAME_UNIQUE_ID, "other");
             child->AddAttribute(kept);
         },
         true},
        {"a unique id given again",
         [](const DevicePtr&, const DevicePtr& child) { child->AddAttribute(Attribute(ATTR_NAME_UNIQUE_ID, "R:0,N:a")); },
         false},
        {"a unique id given again from a kept attribute",
         [](const DevicePtr&, const DevicePtr& child) {
             const Attribute kept(ATTR_NAME_UNIQUE_ID, "R:0,N:a");
             child->AddAttribute(kept);
         },
         false},
        {"another attribute",
         [](const DevicePtr&, const DevicePtr& child) { child->AddAttribute(Attribute("CHANGE", "new")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh tree with one child "a" to change.
        DevicePtr root = Root::Create("0");
        DevicePtr child = Attach(root, "a");
        // IdentityChanges is a static counter shared by the process, so each case compares it
        // before and after instead of checking an absolute value.
        const std::uint64_t before = Core::Device::IdentityChanges();
        c.change(root, child);
        EXPECT_EQ(Core::Device::IdentityChanges() != before, c.counted);
    }
}

TEST(DeviceModel, RemovingAChildDetachesItsWholeSubtree) {
    DevicePtr root = Root::Create("0");
    DevicePtr child = Attach(root, "c");
    DevicePtr grandchild = Attach(child, "g");
    DevicePtr greatGrandchild = Attach(grandchild, "gg");

    // Removal reaches the whole subtree: the grandchild and great-grandchild both lose their
    // parent and their present flag.
    root->RemoveDevice(child);
    EXPECT_TRUE(ChildKeys(*root).empty());
    EXPECT_FALSE(child->HasParent());
    EXPECT_TRUE(child->IsPresent()) << "the removed child keeps its own stale flag";
    for (const DevicePtr& removed : {grandchild, greatGrandchild}) {
        EXPECT_FALSE(removed->IsPresent());
        EXPECT_FALSE(removed->HasParent());
    }
    EXPECT_EQ(child->GetAttributeText(ATTR_NAME_UNIQUE_ID), "R:0,N:c") << "attributes are kept";
}

TEST(DeviceModel, PerformOperationPublishesIdentityAndClearsArguments) {
    DevicePtr root = Root::Create("0");
    DevicePtr node = Attach(root, "a");
    auto operation = MakeOperation("OPERATION_TEST_RUN", Core::DeviceOperation::KIND_WRITE, 7,
                                   [](Core::Device&, TestOperation& self) {
                                       Core::OperationReturn result;
                                       result.AddAttribute(Attribute("SEEN", self.GetArgument("ARG")));
                                       return result;
                                   });
    operation->AddArgument(TestOperation::Argument(static_cast<Core::DeviceOperation::EnAction>(8),
                                                   Common::pair<std::string, Core::AttributeValue>("ARG", "x")));
    // The result carries the operation's own SEEN attribute plus the device's unique id and the
    // operation name, has no perform time, and the operation's arguments are gone afterwards.
    Core::OperationReturn result = node->PerformOperation(operation);
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_EQ(result.GetAttributeText("SEEN"), "x");
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), "R:0,N:a");
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_OPERATION_NAME), "OPERATION_TEST_RUN");
    EXPECT_FALSE(result.HasAttribute(ATTR_NAME_PERFORM_TIME));
    EXPECT_FALSE(operation->HasArgument("ARG"));
}

TEST(DeviceModel, StaleDeviceAnswersDeletedWithoutRunning) {
    DevicePtr root = Root::Create("0");
    DevicePtr child = Attach(root, "c");
    DevicePtr grandchild = Attach(child, "g");
    root->RemoveDevice(child);  // grandchild is now stale

    bool ran = false;
    auto operation = MakeOperation("OPERATION_TEST_RUN", Core::DeviceOperation::KIND_WRITE, 7,
                                   [&](Core::Device&, TestOperation&) { ran = true; return Core::OperationReturn(); });
    operation->AddArgument(TestOperation::Argument(static_cast<Core::DeviceOperation::EnAction>(8),
                                                   Common::pair<std::string, Core::AttributeValue>("ARG", "x")));
    // A device marked not present answers with the deleted status and the operation name, never
    // runs the operation, and still clears its arguments.
    Core::OperationReturn result = grandchild->PerformOperation(operation);
    EXPECT_FALSE(ran);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_DEVICE_DELETED);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_OPERATION_NAME), "OPERATION_TEST_RUN");
    EXPECT_FALSE(operation->HasArgument("ARG"));
}

TEST(DeviceModel, OnlyFailedResultsAreLoggedAttributeByAttribute) {
    MemoryStream& log = DebugLogCapture();
    DevicePtr root = Root::Create("0");
    auto succeeding = MakeOperation("OPERATION_TEST_OK", Core::DeviceOperation::KIND_WRITE, 7);
    auto failing = MakeOperation("OPERATION_TEST_FAIL", Core::DeviceOperation::KIND_WRITE, 7,
                                 [](Core::Device&, TestOperation&) {
                                     return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
                                 });
    log.text.clear();
    root->PerformOperation(succeeding);
    // A success logs only the "Performing Operation:" line, two blanks before the name as written,
    // and no "name = value" line.
    EXPECT_NE(log.text.find("] Performing Operation:  OPERATION_TEST_OK\n"), std::string::npos);
    EXPECT_EQ(log.text.find(" = "), std::string::npos);

    log.text.clear();
    root->PerformOperation(failing);
    // A failure logs each result attribute as "NAME = value" on its own line, including the root's
    // unique id.
    EXPECT_NE(log.text.find("] ATTR_NAME_OPERATION_NAME = OPERATION_TEST_FAIL\n"), std::string::npos);
    EXPECT_NE(log.text.find("] ATTR_NAME_STATUS = ATTR_VALUE_STATUS_FAILURE\n"), std::string::npos);
    EXPECT_NE(log.text.find("] ATTR_NAME_UNIQUE_ID = R:0\n"), std::string::npos);
}

TEST(DeviceModel, AssociationsAreKeptOnePerNameAndOnlyWithMembers) {
    DevicePtr root = Root::Create("0");
    DevicePtr member = Attach(root, "m");

    Common::shared_ptr<Core::DeviceAssociation> first(new Core::DeviceAssociation("ASSOCIATION_TEST"));
    first->AddDevice(member);
    EXPECT_TRUE(root->AddAssociation(first));

    Common::shared_ptr<Core::DeviceAssociation> second(new Core::DeviceAssociation("ASSOCIATION_TEST"));
    second->AddDevice(member);
    // A second association with the same name replaces the first.
    EXPECT_TRUE(root->AddAssociation(second));
    EXPECT_EQ(root->GetAssociation("ASSOCIATION_TEST").get(), second.get());

    Common::shared_ptr<Core::DeviceAssociation> empty(new Core::DeviceAssociation("ASSOCIATION_TEST"));
    // An association with no members is refused and also drops the one already kept under that
    // name.
    EXPECT_FALSE(root->AddAssociation(empty));
    EXPECT_FALSE(root->HasAssociation("ASSOCIATION_TEST"));
    EXPECT_TRUE(root->GetAssociation("ASSOCIATION_TEST").get() == nullptr);
}

TEST(DeviceModel, LeafTakesNoChildrenAndKeepsNoNewcomer) {
    DevicePtr leaf(new LeafDevice());
    EXPECT_TRUE(leaf->BeginChildren() == leaf->EndChildren());
    // A leaf has no children, refuses AddChild, and does not attach a newcomer passed to
    // AddDevice.
    EXPECT_FALSE(leaf->AddChild(NewNode("x")));
    DevicePtr newcomer = NewNode("x");
    EXPECT_FALSE(leaf->AddDevice(newcomer));
    EXPECT_FALSE(newcomer->HasParent());
}

TEST(DeviceModel, AcceptVisitsChildrenBeforeTheirParent) {
    DevicePtr root = Root::Create("0");
    DevicePtr a = Attach(root, "a");
    Attach(a, "a1");
    Attach(root, "b");
    struct Order : Core::VisitorDevice {
        Core::OperationReturn visit(Core::Device& device) override {
            ids.push_back(device.GetUniqueId());
            return Core::OperationReturn();
        }
        std::vector<std::string> ids;
    } order;
    root->Accept(order);
    // Post-order: a1 before a, the whole of a before b, and the root last.
    EXPECT_EQ(order.ids, (std::vector<std::string>{"R:0,N:a,N:a1", "R:0,N:a", "R:0,N:b", "R:0"}));
}

TEST(DeviceModel, SharedThisSharesTheParentsEntry) {
    DevicePtr root = Root::Create("0");
    DevicePtr node = Attach(root, "a");
    DevicePtr shared = node->GetSharedThis();
    // An attached node's shared-this points to the same object and shares its count with the
    // pointer the test holds; a node never attached gets a null one.
    EXPECT_EQ(shared.get(), node.get());
    EXPECT_TRUE(shared.SharesCountWith(node));
    DevicePtr detached = NewNode("z");
    EXPECT_TRUE(detached->GetSharedThis().get() == nullptr);
}

TEST(DeviceModel, ChildOutlivingItsParentForgetsIt) {
    DevicePtr child;
    {
        DevicePtr root = Root::Create("0");
        child = Attach(root, "a");
    }
    // When the last pointer to the root goes, the child's parent link is cleared rather than left
    // dangling, and its shared-this is null.
    EXPECT_FALSE(child->HasParent());
    EXPECT_TRUE(child->GetSharedThis().get() == nullptr);
}

TEST(DeviceModel, CloneTreeCopiesAttributesAndStructureOnly) {
    DevicePtr root = Root::Create("0");
    DevicePtr a = Attach(root, "a");
    DevicePtr b = Attach(root, "b");
    DevicePtr a1 = Attach(a, "a1");
    a1->AddAttribute(Attribute("EXTRA", "1"));
    // The node registry is process-wide, so it is emptied here and again at the end to keep the
    // read operation out of other tests.
    Node::Registry().clear();
    Node::Registry().push_back(MakeOperation("OPERATION_TEST_READ", Core::DeviceOperation::KIND_READ, 7));
    // A predicate that marks no children stale lets Reenumerate run without dropping a1 or b.
    struct KeepChildren : Core::Device::ReenumeratePredicate {
        bool MarkChildrenStale(DevicePtr) override { return false; }
    } keepChildren;
    root->Reenumerate(keepChildren);
    // Makes sure the original has something under Names, so the empty lists of the copy show a
    // real difference.
    ASSERT_FALSE(Names(*a).empty());
    Common::shared_ptr<Core::DeviceAssociation> link(new Core::DeviceAssociation("ASSOCIATION_TEST"));
    link->AddDevice(b);
    a->AddAssociation(link);

    DevicePtr copy = root->CloneTree();
    // The copy is made of new objects with the same ids and attributes and parent links into the
    // copy, but with no associations or operations.
    ASSERT_EQ(ChildKeys(*copy), (std::vector<std::string>{"R:0,N:a", "R:0,N:b"}));
    DevicePtr copyA = *copy->BeginChildren();
    EXPECT_NE(copyA.get(), a.get());
    EXPECT_EQ(copyA->GetParent().get(), copy.get());
    EXPECT_EQ(ChildKeys(*copyA), (std::vector<std::string>{"R:0,N:a,N:a1"}));
    EXPECT_EQ((*copyA->BeginChildren())->GetAttributeText("EXTRA"), "1");
    EXPECT_TRUE(copyA->BeginAssociations() == copyA->EndAssociations());
    EXPECT_TRUE(copyA->BeginOperations() == copyA->EndOperations());
    Node::Registry().clear();
}

struct ForeignTag { static constexpr const char* kType = "TEST_FOREIGN"; static constexpr const char* kPrefix = "F"; };

// Gives a visit only for Node devices; the using-declaration keeps the base visit overloads
// visible, which the own visit(Node&) would otherwise hide.
class NodeOnlyOperation : public Visitor<Node>, public Core::DeviceOperation {
public:
    NodeOnlyOperation() : Core::DeviceOperation(7) {}
    Core::OperationReturn visit(Node&) override { return Core::OperationReturn(); }
    using Core::DeviceOperation::visit;
    std::string GetName() const override { return "OPERATION_TEST_NODE_ONLY"; }
    int GetKind() const override { return KIND_READ; }
};

TEST(DeviceModel, OperationWithoutTheDevicesVisitorIsNotReachable) {
    DevicePtr root = Root::Create("0");
    DevicePtr node = Attach(root, "a");
    DevicePtr foreign(new TestDevice<ForeignTag>("f"));
    root->AddDevice(foreign);
    OperationPtr operation(new NodeOnlyOperation());
    EXPECT_TRUE(node->PerformOperation(operation).IsSuccess());
    // The foreign device type has no visit in this operation, so it answers not reachable, as does
    // the library root.
    EXPECT_EQ(foreign->PerformOperation(operation).GetAttributeText(ATTR_NAME_STATUS),
              ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
    Schema::ModRoot modRoot;
    EXPECT_EQ(modRoot.AcceptOperation(*operation).GetAttributeText(ATTR_NAME_STATUS),
              ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
}

TEST(DeviceModel, LibraryRootPublishesItsIdentityAndVersion) {
    DevicePtr first = (new Schema::ModRoot())->GetSharedThis();
    DevicePtr second = (new Schema::ModRoot())->GetSharedThis();
    const std::string firstId = first->GetAttributeText(ATTR_NAME_UNIQUE_ID);
    // Root ids are "MR:" plus a number that grows by one with each root made, so the second root's
    // number follows the first's.
    ASSERT_EQ(firstId.rfind("MR:", 0), 0u);
    const unsigned long number = std::stoul(firstId.substr(3));
    EXPECT_EQ(second->GetUniqueId(), "MR:" + std::to_string(number + 1));
    EXPECT_EQ(first->GetUniqueId(), firstId);
    EXPECT_EQ(first->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_MOD_ROOT);
    EXPECT_EQ(first->GetAttributeText(ATTR_NAME_VELKMOD_VERSION), "3.10.2.0 2017-04-13");

    // A clone keeps the unique id and counts as the same device; two separately made roots do not.
    DevicePtr clone = first->Clone();
    EXPECT_EQ(clone->GetUniqueId(), firstId);
    EXPECT_TRUE(clone->IsSameDevice(first));
    EXPECT_FALSE(second->IsSameDevice(first));
}

TEST(DeviceModel, FactoryCreatesAndRefreshesTheRootOnce) {
    // A read operation of the root type counts the refreshes of the root.
    Core::OperationRegistry::OperationList& rootOperations = DeviceOperationRegistry<Schema::ModRoot>::Operations();
    // The root's operation list is process-wide, so it is copied here and put back at the end.
    const Core::OperationRegistry::OperationList registered = rootOperations;
    rootOperations.clear();
    // Static so the lambda can count runs without capturing anything.
    static int runs = 0;
    rootOperations.push_back(MakeOperation("OPERATION_TEST_ROOT_READ", Core::DeviceOperation::KIND_READ, 7,
                                           [](Core::Device&, TestOperation&) {
                                               ++runs;
                                               return Core::OperationReturn();
                                           }));
    Core::DeviceFactory factory;
    DevicePtr root = factory.GetRootDevice();
    const int runsAfterFirstCall = runs;
    EXPECT_LE(runsAfterFirstCall, 1) << "one refresh, or none when an earlier test made the root";
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_MOD_ROOT);
    // A second factory returns the same root object, sharing its count.
    EXPECT_TRUE(root.SharesCountWith(Core::DeviceFactory().GetRootDevice()));
    EXPECT_TRUE(root.SharesCountWith(root->GetSharedThis()));
    EXPECT_EQ(runs, runsAfterFirstCall) << "later calls do not refresh";
    rootOperations = registered;
}

}  // namespace
