// Failed and external array controllers: identity, ids (detached included)
// and the operations neither of them visits.

#include <gtest/gtest.h>

#include <string>

#include "platform/testing.h"
#include "sim/request_log.h"
#include "velk/core/DeviceOperation.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/ExternalArrayController.h"
#include "velk/schema/FailedArrayController.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/DeviceAddress.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;

// Counts only the direct children by walking the begin/end iterator pair; grandchildren are not
// counted, so every count below covers one level of the tree.
size_t ChildCount(Core::Device& device) {
    size_t count = 0;
    for (auto it = device.BeginChildren(); it != device.EndChildren(); ++it) ++count;
    return count;
}

// An external controller's address: base id, protocol address, device number
// and a node path that does not count for its identity.
std::string External(const std::string& protocolAddress, const std::string& deviceNumber,
                     const std::string& node = "\\\\.\\Scsi1:") {
    // The base id is fixed here, so only the protocol address, device number and node path differ
    // between the controllers these tests build.
    Core::SysMod::DeviceAddress fields;
    fields[Core::SysMod::FieldBaseId] = "PCI\\VEN_E0A1&DEV_0C10\\4&CACHE&0&0010";
    fields[Core::SysMod::FieldNodePath] = node;
    fields[Core::SysMod::FieldProtocolAddress] = protocolAddress;
    fields[Core::SysMod::FieldDeviceNumber] = deviceNumber;
    return Core::SysMod::FormatDeviceAddress(fields);
}

// Counts its runs on any device class: a device that does not dispatch to it
// never calls visit on the operation's visitor interfaces.
class AnyOperation : public Core::DeviceOperation {
public:
    AnyOperation() : Core::DeviceOperation(7) {}
    std::string GetName() const override { return "OPERATION_TEST_ANY"; }
    int GetKind() const override { return KIND_READ; }
};

// AddDevice refuses a second failed controller with key KEY1 but accepts a working ArrayController
// with the same key, so the class takes part in sameness as well as the key; three children
// remain.
TEST(FailedArrayController, TheKeyIsItsIdentity) {
    // The root is put behind a shared pointer through GetSharedThis before any child is added to
    // it.
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
    DevicePtr first(new Schema::FailedArrayController("KEY1"));
    EXPECT_TRUE(root->AddDevice(first));
    EXPECT_TRUE(root->AddDevice(DevicePtr(new Schema::FailedArrayController("KEY2"))));
    EXPECT_FALSE(root->AddDevice(DevicePtr(new Schema::FailedArrayController("KEY1"))));
    EXPECT_TRUE(root->AddDevice(DevicePtr(new Schema::ArrayController("", 32, 128, "KEY1"))))
        << "a working controller is never its failed twin";
    EXPECT_EQ(ChildCount(*root), 3u);
    // The id is "FAC:" followed by the key, with no prefix from the ModRoot above it.
    EXPECT_EQ(first->GetAttributeText(ATTR_NAME_UNIQUE_ID), "FAC:KEY1");
    EXPECT_EQ(first->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER);
    DevicePtr clone = first->Clone();
    // A clone compares as the same device as its source.
    EXPECT_TRUE(clone->IsSameDevice(first));
}

TEST(FailedArrayController, OperationsAreNotReachableAndSendNothing) {
    // Resetting before and after means the request log checked at the end holds only what these
    // two calls sent.
    plat::test::resetMachine();
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
    DevicePtr failed(new Schema::FailedArrayController("KEY"));
    ASSERT_TRUE(root->AddDevice(failed));
    DevicePtr external(new Schema::ExternalArrayController(External("CISS:0700000000000007", "7")));
    ASSERT_TRUE(failed->AddDevice(external));
    // The external controller sits below the failed one, and both answer PerformOperation with the
    // not-reachable status.
    for (const DevicePtr& device : {failed, external}) {
        Core::OperationReturn result = device->PerformOperation(Common::shared_ptr<AnyOperation>(new AnyOperation()));
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
    }
    // An empty log shows that neither refusal sent a request to the simulated machine.
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
    plat::test::resetMachine();
}

TEST(ExternalArrayController, NumberedInsideItsControllerAndKnownByItsAddress) {
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
    DevicePtr controller(new Schema::ArrayController("", 32, 128, "KEY"));
    ASSERT_TRUE(root->AddDevice(controller));
    DevicePtr external(new Schema::ExternalArrayController(External("CISS:0500000000000005", "5")));
    ASSERT_TRUE(controller->AddDevice(external));
    // The external controller's id nests under its parent's id: "AC:KEY", a comma, then "EAC:"
    // with the device number, so device number "5" gives "AC:KEY,EAC:5".
    EXPECT_EQ(external->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:KEY,EAC:5");
    EXPECT_EQ(external->GetAttributeText(ATTR_NAME_DEVICE_NUMBER), "5");
    // GetDeviceNumber reads the number as an integer, 5 here, matching the attribute's text.
    EXPECT_EQ(static_cast<Schema::ExternalArrayController&>(*external).GetDeviceNumber(), 5);

    // Other fields of the address do not count.
    EXPECT_FALSE(controller->AddDevice(
        DevicePtr(new Schema::ExternalArrayController(External("CISS:0500000000000005", "9", "\\\\.\\Scsi7:")))));
    // A different protocol address makes a new device, so the controller ends with two children.
    EXPECT_TRUE(controller->AddDevice(DevicePtr(new Schema::ExternalArrayController(External("CISS:00", "0")))));
    EXPECT_EQ(ChildCount(*controller), 2u);
    // Pre-incrementing a fresh begin iterator reaches the second child; this relies on children
    // keeping the order in which they were added.
    EXPECT_EQ((*++controller->BeginChildren())->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:KEY,EAC:0");
}

TEST(ExternalArrayController, ADetachedControllerAnswersItsLastId) {
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
    DevicePtr controller(new Schema::ArrayController("", 32, 128, "KEY"));
    ASSERT_TRUE(root->AddDevice(controller));
    DevicePtr external(new Schema::ExternalArrayController(External("CISS:05", "5")));
    ASSERT_TRUE(controller->AddDevice(external));

    // After removal the external controller still answers the id it had while attached, both from
    // GetUniqueId and in an operation's return.
    controller->RemoveDevice(external);
    EXPECT_EQ(external->GetUniqueId(), "AC:KEY,EAC:5");
    Core::OperationReturn result = external->PerformOperation(Common::shared_ptr<AnyOperation>(new AnyOperation()));
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:KEY,EAC:5");

    // Built on the stack and never attached, it has never carried an id and answers an empty
    // string.
    Schema::ExternalArrayController neverAttached(External("CISS:05", "5"));
    EXPECT_EQ(neverAttached.GetUniqueId(), "");
}

}  // namespace
