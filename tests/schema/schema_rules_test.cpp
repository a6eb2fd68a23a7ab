// What every schema class shares, shown on real classes: the dispatch of an
// operation a class does not visit, rediscovery of a known device, the two
// ways an update treats attributes the second discovery did not publish,
// clones, and adapters that offer no identity.

#include <gtest/gtest.h>

#include "platform/testing.h"
#include "sim/request_log.h"
#include "velk/core/DeviceOperation.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/HostBusAdapter.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"
#include "velk/system/DeviceAddress.h"

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;
using DevicePtr = Common::shared_ptr<Core::Device>;

// An operation that runs only on physical drives; its visit would send.
class DriveOnlyOperation : public Schema::VisitorPhysicalDrive, public Core::DeviceOperation {
public:
    DriveOnlyOperation() : Core::DeviceOperation(7) {}
    // Counts each call so the test can show that the visit never ran; a visit that was reached
    // would return success.
    Core::OperationReturn visit(Schema::PhysicalDrive&) override {
        ++visits;
        return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    }
    using Core::DeviceOperation::visit;
    std::string GetName() const override { return "OPERATION_TEST_DRIVE_ONLY"; }
    int GetKind() const override { return KIND_READ; }
    int visits = 0;
};

// Builds an adapter address from a chosen base id and one fixed node path, so two adapters made
// here differ only in their base id, and equal base ids give equal addresses, which the last test
// relies on.
std::string AdapterAddress(const std::string& baseId) {
    Core::SysMod::DeviceAddress fields;
    fields[Core::SysMod::FieldBaseId] = baseId;
    fields[Core::SysMod::FieldNodePath] = "\\\\.\\Scsi3:";
    return Core::SysMod::FormatDeviceAddress(fields);
}

// The last argument is the key; the tests expect it in the unique id, so "KEY1" is published as
// "AC:KEY1".
DevicePtr Controller(const std::string& key) {
    return DevicePtr(new Schema::ArrayController("", 32, 128, key));
}

// Counts children by walking from BeginChildren to EndChildren, so a rediscovery that added a
// duplicate would show here as one more.
size_t ChildCount(Core::Device& device) {
    size_t count = 0;
    for (auto it = device.BeginChildren(); it != device.EndChildren(); ++it) ++count;
    return count;
}

class SchemaRules : public ::testing::Test {
protected:
    // The simulated machine is reset before and after each test, so the request log and machine
    // state of one test do not carry into the next.
    void SetUp() override { plat::test::resetMachine(); }
    void TearDown() override { plat::test::resetMachine(); }
    // A fresh root per test, since the fixture object is built anew for each TEST_F; the children
    // added to it are the devices the tests rediscover.
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
};

// The controller implements no physical-drive visitor, so dispatch cannot reach
// DriveOnlyOperation::visit; the test expects the not-reachable status, zero visits and an empty
// request log.
TEST_F(SchemaRules, AnOperationForAnotherClassIsNotReachableAndSendsNothing) {
    DevicePtr controller = Controller("5001438001234560");
    ASSERT_TRUE(root->AddDevice(controller));
    Common::shared_ptr<DriveOnlyOperation> operation(new DriveOnlyOperation());
    // Cleared after AddDevice, so the log holds only what PerformOperation sends.
    plat::test::requestLog().clear();

    Core::OperationReturn result = controller->PerformOperation(operation);

    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
    EXPECT_EQ(operation->visits, 0);
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
}

TEST_F(SchemaRules, RediscoveringAKnownDeviceRefreshesTheOneChild) {
    DevicePtr first = Controller("KEY1");
    first->AddAttribute(Attribute(ATTR_NAME_FIRMWARE_VERSION, "1.00"));
    ASSERT_TRUE(root->AddDevice(first));
    // Set after attaching, so the test can show that a refresh publishes the id anew rather than
    // keeping this text.
    first->AddAttribute(Attribute(ATTR_NAME_UNIQUE_ID, "stale text"));

    DevicePtr again = Controller("KEY1");
    again->AddAttribute(Attribute(ATTR_NAME_FIRMWARE_VERSION, "1.02"));
    // The newcomer matches by key, so AddDevice returns false, the first object stays the only
    // child, and that child takes the newcomer's firmware "1.02" in place of "1.00".
    EXPECT_FALSE(root->AddDevice(again)) << "the newcomer refreshes the existing child";

    EXPECT_EQ(ChildCount(*root), 1u);
    EXPECT_EQ((*root->BeginChildren()).get(), first.get());
    EXPECT_EQ(first->GetAttributeText(ATTR_NAME_FIRMWARE_VERSION), "1.02");
    EXPECT_EQ(first->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:KEY1") << "the id is published again";
}

TEST_F(SchemaRules, AdapterKeepsAnAttributeTheSecondDiscoveryLeftOutWhileAControllerLosesIt) {
    DevicePtr adapter(new Schema::HostBusAdapter(AdapterAddress("PCI\\VEN_1000&DEV_0097\\1")));
    adapter->AddAttribute(Attribute(ATTR_NAME_WWN_PORT, "500605B000000001"));
    adapter->AddAttribute(Attribute(ATTR_NAME_DRIVER_NAME, "plainsas"));
    DevicePtr controller = Controller("KEY2");
    controller->AddAttribute(Attribute(ATTR_NAME_DRIVER_NAME, "xqcisss3"));
    ASSERT_TRUE(root->AddDevice(adapter));
    ASSERT_TRUE(root->AddDevice(controller));

    DevicePtr adapterAgain(new Schema::HostBusAdapter(AdapterAddress("PCI\\VEN_1000&DEV_0097\\1")));
    adapterAgain->AddAttribute(Attribute(ATTR_NAME_WWN_PORT, "500605B000000001"));
    // The adapter found again lacks the driver name, and the controller found again carries no
    // attributes at all; both match an existing child, so AddDevice returns false.
    EXPECT_FALSE(root->AddDevice(adapterAgain));
    EXPECT_FALSE(root->AddDevice(Controller("KEY2")));

    // The adapter keeps "plainsas", while the controller drops its driver name but still holds the
    // type and the unique id that it publishes itself.
    EXPECT_EQ(adapter->GetAttributeText(ATTR_NAME_DRIVER_NAME), "plainsas");
    EXPECT_FALSE(controller->HasAttribute(ATTR_NAME_DRIVER_NAME));
    EXPECT_EQ(controller->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    EXPECT_EQ(controller->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:KEY2");
    EXPECT_EQ(ChildCount(*root), 2u);
}

TEST_F(SchemaRules, ACloneHasTheAttributesAndNoChildren) {
    DevicePtr controller = Controller("KEY3");
    controller->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_NAME, "ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10"));
    ASSERT_TRUE(root->AddDevice(controller));
    ASSERT_TRUE(controller->AddDevice(DevicePtr(new Schema::HostBusAdapter(AdapterAddress("child")))));

    // Clone copies the attributes, the published unique id among them, but not the parent link or
    // the child adapter added above.
    DevicePtr clone = controller->Clone();

    ASSERT_TRUE(clone);
    EXPECT_NE(clone.get(), controller.get());
    EXPECT_EQ(clone->GetAttributeText(ATTR_NAME_CONTROLLER_NAME), "ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10");
    EXPECT_EQ(clone->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:KEY3");
    EXPECT_FALSE(clone->HasParent());
    EXPECT_EQ(ChildCount(*clone), 0u);
    EXPECT_TRUE(clone->IsSameDevice(controller)) << "the key is copied";
}

TEST_F(SchemaRules, TwoAdaptersWithoutIdentityStayTwoDevices) {
    // These adapters are told apart only by their address, so the base ids ending "\1" and "\2"
    // make two children, and the repeated "\2" refreshes the second child instead of adding a
    // third.
    ASSERT_TRUE(root->AddDevice(DevicePtr(new Schema::HostBusAdapter(AdapterAddress("PCI\\VEN_1B4B&DEV_9230\\1")))));
    EXPECT_TRUE(root->AddDevice(DevicePtr(new Schema::HostBusAdapter(AdapterAddress("PCI\\VEN_1B4B&DEV_9230\\2")))));
    EXPECT_FALSE(root->AddDevice(DevicePtr(new Schema::HostBusAdapter(AdapterAddress("PCI\\VEN_1B4B&DEV_9230\\2")))))
        << "the same adapter found again is still recognised";
    EXPECT_EQ(ChildCount(*root), 2u);
}

}  // namespace
