// The sample machine's adapters under the root: its RAID controllers named
// through the product data, its host bus adapters with their types and
// names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter_machine.h"
#include "platform/testing.h"
#include "support/sample_machine.h"
#include "velk/operations/discover/DiscoverArrayController.h"
#include "velk/operations/discover/DiscoverHostBusAdapter.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using namespace discoverytest;

// Each test starts from the base fixture's set-up and then loads the sample machine. The ASSERT in
// SetUp means a failed load ends the test before its body runs, and the loader's error text is
// reported with the failure.
class SampleMachineDiscovery : public AdapterMachine {
protected:
    void SetUp() override
    {
        AdapterMachine::SetUp();
        std::string error;
        // A load failure is a fatal failure inside SetUp, so gtest skips the test body rather than
        // running discovery against a half-loaded machine.
        ASSERT_TRUE(plat::test::loadMachine(testsupport::SampleMachinePath(), &error)) << error;
    }
};

// The child that carries the attribute value, or null.
DevicePtr ChildWith(const std::vector<DevicePtr>& children, const std::string& name, const std::string& value)
{
    // Children are scanned in the order given, and the first match is returned, so a later child
    // with the same value is never seen.
    for (const DevicePtr& child : children) {
        if (child->GetAttributeText(name) == value) {
            return child;
        }
    }
    // An empty pointer means no child matched. Every caller checks it with ASSERT_TRUE before
    // dereferencing it.
    return DevicePtr();
}

TEST_F(SampleMachineDiscovery, ItsControllersAreNamedThroughTheProductData)
{
    const std::vector<DevicePtr> children = Discover<Operations::DiscoverArrayController>();
    // Exactly four controllers are expected. This test checks two of them by name code, and the
    // next test checks the other two (0C20 and 0C30).
    ASSERT_EQ(children.size(), 4u);
    // The CISS controllers answer and are identified.
    const DevicePtr ctrl0 = ChildWith(children, ATTR_NAME_CONTROLLER_NAME, "ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10");
    ASSERT_TRUE(ctrl0);
    EXPECT_EQ(ctrl0->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    EXPECT_EQ(ctrl0->GetAttributeText(ATTR_NAME_FIRMWARE_VERSION), "2.60");
    // The pending firmware version must be missing altogether; an empty value would still fail
    // this check.
    EXPECT_FALSE(ctrl0->HasAttribute(ATTR_NAME_FIRMWARE_VERSION_PENDING));
    EXPECT_EQ(ctrl0->GetAttributeText(ATTR_NAME_SLOT), "1");
    EXPECT_EQ(ctrl0->GetAttributeText(ATTR_NAME_DRIVER_NAME), "xqcisss3.sys");
    // Only the presence of a marketing name is checked. Its wording is left open.
    EXPECT_FALSE(ctrl0->GetAttributeText(ATTR_NAME_MARKETING_NAME).empty());
    const DevicePtr ctrl1 = ChildWith(children, ATTR_NAME_CONTROLLER_NAME, "ATTR_VALUE_CONTROLLER_NAME_TOSKARY_02");
    ASSERT_TRUE(ctrl1);
    EXPECT_EQ(ctrl1->GetAttributeText(ATTR_NAME_FIRMWARE_VERSION), "2.50");
    EXPECT_EQ(ctrl1->GetAttributeText(ATTR_NAME_SLOT), "2");
}

// The PQI and SIS controllers are checked the same way, driven by a table of name code and
// expected firmware. SCOPED_TRACE tags each failure with the code.
TEST_F(SampleMachineDiscovery, ItsPqiAndSisControllersAnswerIdentifyAsArrayControllers)
{
    const std::vector<DevicePtr> children = Discover<Operations::DiscoverArrayController>();
    // The PQI controller through SSP to its all-zero address, the SIS
    // controller through pass-through to its virtual node.
    const struct {
        const char* code;
        const char* firmware;
    } cases[] = {
        {"ATTR_VALUE_CONTROLLER_NAME_MODEL_0C20", "3.21"},
        {"ATTR_VALUE_CONTROLLER_NAME_MODEL_0C30", "5.30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const DevicePtr child = ChildWith(children, ATTR_NAME_CONTROLLER_NAME, c.code);
        ASSERT_TRUE(child);
        EXPECT_EQ(child->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
        // Unlike type and firmware, no status attribute may be published for these two
        // controllers.
        EXPECT_FALSE(child->HasAttribute(ATTR_NAME_STATUS));
        EXPECT_EQ(child->GetAttributeText(ATTR_NAME_FIRMWARE_VERSION), c.firmware);
        EXPECT_FALSE(child->HasAttribute(ATTR_NAME_FIRMWARE_VERSION_PENDING));
        EXPECT_FALSE(child->GetAttributeText(ATTR_NAME_MARKETING_NAME).empty());
    }
}

TEST_F(SampleMachineDiscovery, ItsHostBusAdaptersAreNamedOrUnknownAsDescribed)
{
    const std::vector<DevicePtr> children = Discover<Operations::DiscoverHostBusAdapter>();
    // At least three adapters are needed so that indexes 0 and 1 and the loop below all have
    // something to check. The assertions rely on the discovery order: the CSMI adapter first, the
    // NVMe device second, and generic adapters after that.
    ASSERT_GE(children.size(), 3u);
    // The SAS adapter's board is a named one; the NVMe device's is not.
    EXPECT_EQ(children[0]->GetAttributeText(ATTR_NAME_ADAPTER_TYPE), ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA);
    EXPECT_EQ(children[0]->GetAttributeText(ATTR_NAME_HBA_NAME), "ATTR_VALUE_HBA_NAME_01");
    EXPECT_EQ(children[0]->GetAttributeText(ATTR_NAME_SERIAL_NUMBER), "HBA0SERIAL01");
    EXPECT_EQ(children[1]->GetAttributeText(ATTR_NAME_ADAPTER_TYPE), ATTR_VALUE_ADAPTER_TYPE_NVME);
    EXPECT_FALSE(children[1]->HasAttribute(ATTR_NAME_HBA_NAME));
    EXPECT_EQ(children[1]->GetAttributeText(ATTR_NAME_MARKETING_NAME), "Standard NVM Express Controller");
    // From index 2 on, each adapter must be generic and unnamed. The streamed index identifies
    // which one failed.
    for (std::size_t i = 2; i < children.size(); ++i) {
        EXPECT_EQ(children[i]->GetAttributeText(ATTR_NAME_ADAPTER_TYPE), ATTR_VALUE_ADAPTER_TYPE_GENERIC_HBA) << i;
        EXPECT_FALSE(children[i]->HasAttribute(ATTR_NAME_HBA_NAME)) << i;
    }
}

}  // namespace
