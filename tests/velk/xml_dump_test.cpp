// The diagnostic XML dump of a device tree.

#include <gtest/gtest.h>

#include "device_test_support.h"
#include "velk/core/Capability.h"
#include "velk/core/DeviceAssociation.h"
#include "velk/core/VisitorDebugXML.h"

namespace {

using namespace velktest;

// Each tag gives its test device class a type name and the prefix used in unique ids. The dump
// shows a root id as "R:0" and a child id as "R:0,N:a", with the parent's part first and the parts
// joined by a comma.
struct DumpRootTag { static constexpr const char* kType = "TEST_DUMP_ROOT"; static constexpr const char* kPrefix = "R"; };
struct DumpNodeTag { static constexpr const char* kType = "TEST_DUMP_NODE"; static constexpr const char* kPrefix = "N"; };
using Root = TestRoot<DumpRootTag>;
using Node = TestDevice<DumpNodeTag>;

// An operation whose capability tree is one class holding a single instance "A". The dump nests
// this tree inside the operation's element.
class ModeOperation : public TestOperation {
public:
    ModeOperation() : TestOperation("OPERATION_TEST_MODE", KIND_READ, 0) {}
    // Each call builds a fresh tree. The root Capability itself writes no element; only its class
    // and instance appear inside ATTR_NAME_CAPABILITY.
    Common::shared_ptr<Core::Capability> GetCapability(DevicePtr) override {
        Common::shared_ptr<Core::Capability> root(new Core::Capability());
        Common::shared_ptr<Core::Capability> mode(new CapabilityClass(
            "ATTR_NAME_MODE", ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_CARDINALITY_SINGLE, ATTR_VALUE_ACTION_ABSOLUTE,
            ATTR_VALUE_INSTANCE_RANGE_CLOSED));
        // The dump writes this instance with ATTR_NAME_DEFAULT_VALUE set to the true value.
        mode->AddCapability(Common::shared_ptr<Core::Capability>(new CapabilityInstance("A", true, false)));
        root->AddCapability(mode);
        return root;
    }
};

// The shared_ptr owns the stream, and the raw pointer is kept only to read the text. The text is
// copied out before owner and visitor go out of scope. Visit must report success for the dump to
// count.
std::string Dump(Core::Device& device) {
    MemoryStream* stream = new MemoryStream();
    Common::shared_ptr<Common::OutputStream> owner(stream);
    VisitorDebugXML visitor(owner);
    EXPECT_TRUE(visitor.Visit(device).IsSuccess());
    return stream->text;
}

TEST(XmlDump, WritesAttributesOperationsAssociationsAndChildren) {
    DevicePtr root = Root::Create("0");
    DevicePtr node(new Node("a"));
    node->AddAttribute(Attribute("NOTE", "say \"hi\""));
    root->AddDevice(node);

    // The registry belongs to the Root type, so it is cleared before and after. That limits the
    // three operations to this one reenumeration.
    Root::Registry().clear();
    Root::Registry().push_back(OperationPtr(new ModeOperation()));
    // An operation given a refusal is dumped as UnavailableOperation with its reason, after the
    // available operations. The write operation with 7 gives an empty Operation element.
    auto refused = MakeOperation("OPERATION_TEST_REFUSED", Core::DeviceOperation::KIND_READ, 0);
    refused->refusal = "ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN";
    Root::Registry().push_back(refused);
    Root::Registry().push_back(MakeOperation("OPERATION_TEST_PLAIN", Core::DeviceOperation::KIND_WRITE, 7));
    // Both overrides return false, so reenumeration neither marks the added child stale nor
    // descends into it. The child is dumped with its attributes and no operations.
    struct KeepChildren : Core::Device::ReenumeratePredicate {
        bool MarkChildrenStale(DevicePtr) override { return false; }
        bool Descend(DevicePtr, bool) override { return false; }
    } keep;
    root->ReenumerateAndNotify(keep);
    Root::Registry().clear();
    // An association is dumped by name, listing each member by unique id, before the child
    // devices.
    Common::shared_ptr<Core::DeviceAssociation> link(new Core::DeviceAssociation("ASSOCIATION_TEST"));
    link->AddDevice(node);
    root->AddAssociation(link);

    // The expected order is the type tag, its attributes, the operations, the unavailable
    // operations, the associations, and then each child in turn, closed by the root's end tag.
    EXPECT_EQ(Dump(*root),
              "<TEST_DUMP_ROOT>\n"
              "<Attribute ATTR_NAME_TYPE=\"TEST_DUMP_ROOT\" />\n"
              "<Attribute ATTR_NAME_UNIQUE_ID=\"R:0\" />\n"
              "<Operation Name=\"OPERATION_TEST_MODE\"><ATTR_NAME_CAPABILITY>\n"
              "<ATTR_NAME_CAPABILITY_CLASS ATTR_NAME_ACTION=\"ATTR_VALUE_ACTION_ABSOLUTE\""
              " ATTR_NAME_ATTRIBUTE_NAME=\"ATTR_NAME_MODE\" ATTR_NAME_CARDINALITY=\"ATTR_VALUE_CARDINALITY_SINGLE\""
              " ATTR_NAME_INSTANCE_RANGE=\"ATTR_VALUE_INSTANCE_RANGE_CLOSED\""
              " ATTR_NAME_INSTANCE_TYPE=\"ATTR_VALUE_INSTANCE_TYPE_STRING\">\n"
              "<ATTR_NAME_CAPABILITY_INSTANCE ATTR_NAME_DEFAULT_VALUE=\"ATTR_VALUE_DEFAULT_VALUE_TRUE\""
              " ATTR_NAME_MODE=\"A\">\n"
              "</ATTR_NAME_CAPABILITY_INSTANCE>\n"
              "</ATTR_NAME_CAPABILITY_CLASS>\n"
              "</ATTR_NAME_CAPABILITY>\n"
              "</Operation>\n"
              "<Operation Name=\"OPERATION_TEST_PLAIN\"></Operation>\n"
              "<UnavailableOperation  ATTR_NAME_OPERATION_NAME=\"OPERATION_TEST_REFUSED\""
              " ATTR_NAME_UNAVAILABLE_REASON=\"ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN\"/>\n"
              "<Association name=\"ASSOCIATION_TEST\"><device ATTR_NAME_UNIQUE_ID=\"R:0,N:a\" />\n"
              "</Association>\n"
              "<TEST_DUMP_NODE>\n"
              "<Attribute ATTR_NAME_TYPE=\"TEST_DUMP_NODE\" />\n"
              "<Attribute ATTR_NAME_UNIQUE_ID=\"R:0,N:a\" />\n"
              "<Attribute NOTE=\"say \"hi\"\" />\n"
              "</TEST_DUMP_NODE>\n"
              "</TEST_DUMP_ROOT>\n");
}

// A LeafDevice gives only an opening and closing tag with an empty name, and no attribute,
// operation or child lines at all.
TEST(XmlDump, BareDeviceGivesItsTwoTags) {
    LeafDevice leaf;
    EXPECT_EQ(Dump(leaf), "<>\n</>\n");
}

}  // namespace
