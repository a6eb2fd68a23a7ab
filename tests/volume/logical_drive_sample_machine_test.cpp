// The example machine's logical drives after a re-enumeration: each carries
// its RAID level, status, block count, type and identifier as the machine's
// description gives them.

#include <gtest/gtest.h>

#include <string>

#include "discovery/adapter_machine.h"
#include "platform/testing.h"
#include "support/sample_machine.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;

class SampleMachineLogicalDrives : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(plat::test::loadMachine(testsupport::SampleMachinePath(), &error)) << error;
        Operations::RegisterOperations();
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Core::Device::ReenumeratePredicate everything;
        root_->Reenumerate(everything);
    }
    void TearDown() override { plat::test::resetMachine(); }

    // The logical drive of that identifier.
    DevicePtr Volume(const std::string& identifier)
    {
        Core::DeviceFinder finder(root_);
        finder.AddAttribute({ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_LOGICAL_DRIVE))});
        finder.AddAttribute({ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, Core::AttributeValue(identifier)});
        return finder.Find(2);
    }

    DevicePtr root_;
};

TEST_F(SampleMachineLogicalDrives, CarryWhatTheDescriptionGives)
{
    // ctrl0volume0: RAID 1 of disks 0 and 1; no block counts described.
    const DevicePtr mirror = Volume("600508B1001C4D2A0102030405060708");
    ASSERT_TRUE(mirror);
    discoverytest::ExpectAttributes(mirror, {{ATTR_NAME_RAID, ATTR_VALUE_RAID_1},
                                             {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
                                             {ATTR_NAME_TOTAL_BLOCKS, "0"},
                                             {ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA}});
    // ctrl0volume1: RAID 5 of disks 4 to 6, two drives' worth of 1048576 blocks.
    const DevicePtr parity = Volume("600508B1001C4D2A0102030405060709");
    ASSERT_TRUE(parity);
    discoverytest::ExpectAttributes(parity, {{ATTR_NAME_RAID, ATTR_VALUE_RAID_5},
                                             {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
                                             {ATTR_NAME_TOTAL_BLOCKS, "2097152"},
                                             {ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA},
                                             {ATTR_NAME_STRIPE_SIZE_FULL_VOLUME, "256"}});
}

}  // namespace
