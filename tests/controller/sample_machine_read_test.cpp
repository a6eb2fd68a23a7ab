// The sample machine re-enumerated with the library's operations registered:
// its three RAID controllers are read, each OK with its identity, cache,
// battery, settings and RAID features from its replies; a controller whose
// identify read fails is not.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "support/sample_machine.h"
#include "velk/core/Device.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/CommandCache.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;

class SampleMachineRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // Setup stops here if the sample machine file cannot be loaded, and the loader's error
        // text is shown with the failure.
        ASSERT_TRUE(plat::test::loadMachine(testsupport::SampleMachinePath(), &error)) << error;
        // With the command cache off, each send is meant to reach the simulated machine. The fault
        // test's count of identify reads depends on that.
        Core::SysMod::SetCommandCacheEnabled(false);
        // The operations are registered before any re-enumeration in Controllers(), so the
        // controller information read runs as part of it.
        Operations::RegisterOperations();
    }
    void TearDown() override { plat::test::resetMachine(); }

    // The array controllers after one re-enumeration, by the name of their
    // adapter's first device object's number ("Scsi1:" is ctrl0).
    std::vector<DevicePtr> Controllers()
    {
        // A default-constructed predicate is passed, so the whole tree under the root is
        // re-enumerated, as its name `everything` suggests.
        Core::Device::ReenumeratePredicate everything;
        root_->Reenumerate(everything);
        std::vector<DevicePtr> controllers;
        // Only the root's direct children typed as array controllers are kept, in the root's child
        // order. Drives, arrays and other devices are skipped.
        for (auto it = root_->BeginChildren(); it != root_->EndChildren(); ++it) {
            if ((*it)->GetAttributeText(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
                controllers.push_back(*it);
            }
        }
        return controllers;
    }

    // Each test gets a fresh module root, held through its shared pointer, so no tree carries over
    // between tests.
    DevicePtr root_ = (new Schema::ModRoot())->GetSharedThis();
};

// The controller whose name code is the given one, or null.
DevicePtr Named(const std::vector<DevicePtr>& controllers, const std::string& nameCode)
{
    // This is a linear scan, and the first controller whose name code matches wins. On no match it
    // returns a null pointer, which is why each caller asserts before dereferencing.
    for (const DevicePtr& controller : controllers) {
        if (controller->GetAttributeText(ATTR_NAME_CONTROLLER_NAME) == nameCode) {
            return controller;
        }
    }
    return DevicePtr();
}

// These are the name codes the four sample controllers publish. They are compared as whole
// strings, never parsed.
const std::string kCtrl0 = "ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10";
const std::string kPqi0 = "ATTR_VALUE_CONTROLLER_NAME_MODEL_0C20";
const std::string kSis0 = "ATTR_VALUE_CONTROLLER_NAME_MODEL_0C30";
const std::string kCtrl1 = "ATTR_VALUE_CONTROLLER_NAME_TOSKARY_02";

TEST_F(SampleMachineRead, ItsControllersAreReadOkWithWhatTheyAnswer)
{
    const std::vector<DevicePtr> controllers = Controllers();
    // The machine has four controllers. The loop below checks three of them, and kCtrl1 is checked
    // for OK status on its own further down.
    ASSERT_EQ(controllers.size(), 4u);
    for (const std::string& nameCode : {kCtrl0, kPqi0, kSis0}) {
        SCOPED_TRACE(nameCode);
        const DevicePtr controller = Named(controllers, nameCode);
        ASSERT_TRUE(controller);
        EXPECT_EQ(controller->GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_OK);
        // A controller read OK publishes no controller-state attribute at all. The
        // failing-identify test expects one.
        EXPECT_FALSE(controller->HasAttribute(ATTR_NAME_CONTROLLER_STATE));
        EXPECT_FALSE(controller->GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY).empty());
        EXPECT_FALSE(controller->GetAttributeText(ATTR_NAME_CONTROLLER_OEM_ID).empty());
        EXPECT_EQ(controller->GetAttributeText(ATTR_NAME_ADAPTER_TYPE), ATTR_VALUE_ADAPTER_TYPE_KORVEX);
        EXPECT_FALSE(controller->GetAttributeText(ATTR_NAME_MARKETING_NAME).empty());
    }
    // ctrl0 offers feature pages; the others answer identify only.
    const DevicePtr ctrl0 = Named(controllers, kCtrl0);
    // The vendor id keeps the reply's trailing blank, so it is 8 characters long.
    EXPECT_EQ(ctrl0->GetAttributeText(ATTR_NAME_CONTROLLER_VENDOR_ID), "SIMVEND ");
    EXPECT_EQ(ctrl0->GetAttributeText(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED), ATTR_VALUE_CACHE_OPERATIONS_SUPPORTED_TRUE);
    EXPECT_EQ(ctrl0->GetAttributeText(ATTR_NAME_SENSE_SUPPORT_RAID_MIGRATION), ATTR_VALUE_SENSE_SUPPORT_RAID_MIGRATION_TRUE);
    // pqi0 answers identify only. Its cache-operations flag is published as false, and its RAID
    // migration attribute is not published at all.
    EXPECT_EQ(Named(controllers, kPqi0)->GetAttributeText(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED),
              ATTR_VALUE_CACHE_OPERATIONS_SUPPORTED_FALSE);
    EXPECT_FALSE(Named(controllers, kPqi0)->HasAttribute(ATTR_NAME_SENSE_SUPPORT_RAID_MIGRATION));
    ASSERT_TRUE(Named(controllers, kCtrl1));
    EXPECT_EQ(Named(controllers, kCtrl1)->GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_OK);
    // Cache, battery and settings as the replies give them.
    const std::pair<const char*, std::string> ctrl0Replies[] = {
        {ATTR_NAME_CACHE_BOARD_PRESENT, "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE"},
        {ATTR_NAME_CACHE_SIZE_TOTAL, "2048"},
        {ATTR_NAME_BATTERY_PACK_COUNT, "1"},
        {ATTR_NAME_BATTERY_STATUS, ATTR_VALUE_BATTERY_STATUS_OK},
        {ATTR_NAME_POST_PROMPT_TIMEOUT, "15"},
        {ATTR_NAME_CPLD_REVISION, "1"},  // older than the sample package's
        // Its RAID feature page, beside its RAID 5 volume.
        {ATTR_NAME_PARITY_RAID_SUPPORTED, "ATTR_VALUE_PARITY_RAID_SUPPORTED_TRUE"},
    };
    // Each pair is checked separately, and the attribute name is streamed into the failure
    // message.
    for (const auto& [name, text] : ctrl0Replies) {
        EXPECT_EQ(ctrl0->GetAttributeText(name), text) << name;
    }
    // The three post-prompt timeouts (15, 5 and 10) differ, which shows that each controller is
    // read from its own replies.
    EXPECT_EQ(Named(controllers, kPqi0)->GetAttributeText(ATTR_NAME_POST_PROMPT_TIMEOUT), "5");
    EXPECT_EQ(Named(controllers, kSis0)->GetAttributeText(ATTR_NAME_POST_PROMPT_TIMEOUT), "10");
}

TEST_F(SampleMachineRead, AControllerWhoseIdentifyReadFailsIsNotOk)
{
    // The first identify each controller answers is the root discovery's.
    sim::Fault fault;
    // The fault matches the identify command sent to pqi0's target and fires only on its second
    // occurrence. The first is the root discovery's, so the controller information read is the one
    // that fails.
    fault.match.command = "BMIC READ 0x11";
    fault.match.target = "pqi0/0000000000000000";
    fault.match.nth = 2;
    fault.action.error = 31;
    // The fault is registered before Controllers() re-enumerates, so it is in place for the read.
    plat::test::faults().add(fault);

    const std::vector<DevicePtr> controllers = Controllers();
    ASSERT_EQ(controllers.size(), 4u);
    const DevicePtr pqi0 = Named(controllers, kPqi0);
    ASSERT_TRUE(pqi0);
    // The failed identify read leaves pqi0 NOT_OK with the communication-error state, yet pqi0
    // still appears in the tree.
    EXPECT_EQ(pqi0->GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_NOT_OK);
    EXPECT_EQ(pqi0->GetAttributeText(ATTR_NAME_CONTROLLER_STATE),
              ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR);
    // The other three controllers stay OK, because the fault's target limits it to pqi0.
    for (const std::string& nameCode : {kCtrl0, kCtrl1, kSis0}) {
        const DevicePtr other = Named(controllers, nameCode);
        ASSERT_TRUE(other) << nameCode;
        EXPECT_EQ(other->GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_OK) << nameCode;
    }
}

}  // namespace
