#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_tree_fixture.h"
#include "os_common/flash/filter/DeviceSetOperations.h"
#include "os_common/flash/filter/InstallerDeviceFilters.h"
#include "platform/testing.h"

using selectiontest::idsOf;
using Ids = std::vector<std::string>;
using Installer = Ostrel::Installer;

namespace {

// A package at version 1.00 without firmware files, so every device's image
// version is 1.00; controller C0 with the maker's drives and a SAS drive of
// another vendor.
class OptionFilters : public selectiontest::FilterTree {
protected:
    void SetUp() override
    {
        plat::test::resetMachine();
        component.parse("<c><filename>ZK100234.xml</filename><version value=\"1.00\"/><category key=\"1\"/>"
                        "<name><name_xlate lang=\"en\">N</name_xlate></name><alt_name><alt_name_xlate lang=\"en\">"
                        "A</alt_name_xlate></alt_name><sw_keys><sw_keys_and><sw_key name=\"M\"><sw_key_expectedpath>"
                        "SAS</sw_key_expectedpath></sw_key></sw_keys_and></sw_keys></c>");
        controller("C0");
        drive("D1", "C0", api.PhysicalDriveAttrInterfaceValueSAS);
        drive("D2", "C0", api.PhysicalDriveAttrInterfaceValueSAS, "9.00", false);
        drive("D3", "C0", api.PhysicalDriveAttrInterfaceValueSATA, "1.00", false);
        build();
    }

    Ostrel::ComponentXmlHandler component;
};

} // namespace

TEST_F(OptionFilters, VendorFilterRefusesOtherVendorsSasDrives)
{
    Installer::DeviceVendorFilter filter(&component);
    EXPECT_EQ(filter.toString(), "Non-XQ devices require /force on command-line");
    hal::FlashDevice::Disk unbound("U", nullptr);
    struct Case {
        hal::DeviceBase* device;
        bool refused;
    };
    const Case cases[] = {{node("C0"), false}, {node("D1"), false}, {node("D2"), true}, {node("D3"), false},
                          {&unbound, true}};
    for (const Case& c : cases) {
        bool cut = false;
        EXPECT_EQ(filter.test(c.device, cut), c.refused) << c.device->getId();
        EXPECT_FALSE(cut);
    }
}

TEST_F(OptionFilters, FirmwareFiltersCompareWithTheImage)
{
    Installer::DowngradeFilter downgrade(&component, ".");
    Installer::RewriteFilter rewrite(&component, ".");
    EXPECT_EQ(downgrade.toString(),
              "Device(s) have newer firmware versions and can only be updated with /force or /downgrade");
    EXPECT_EQ(rewrite.toString(), "Device(s) are up-to-date and can only be updated with /force or /rewrite");
    struct Case {
        std::string id;
        std::string firmware;
        bool downgradeRefuses;
        bool rewriteRefuses;
    };
    const Case cases[] = {
        {"D1", "2.00", true, false},
        {"D1", "1.00", false, true},
        {"D1", "0.50", false, false},
        // The maker's drive revisions count letters as parts: A1 is newer than
        // 1.00, where plain version rules would call them equal.
        {"D1", "A1", true, false},
        {"C0", "1.0", false, true},
        {"C0", "1.10", true, false},
        // Another vendor's drive is never judged by its version.
        {"D2", "9.00", false, false},
        {"D2", "1.00", false, false},
    };
    for (const Case& c : cases) {
        api.set(c.id, c.id == "C0" ? api.CtrlAttrFirmware : api.PhysicalDriveAttrFirmware, c.firmware);
        EXPECT_EQ(downgrade.test(node(c.id)), c.downgradeRefuses) << c.id << " " << c.firmware;
        EXPECT_EQ(rewrite.test(node(c.id)), c.rewriteRefuses) << c.id << " " << c.firmware;
    }
    hal::FlashDevice::Disk unbound("U", nullptr);
    EXPECT_FALSE(downgrade.test(&unbound));
    EXPECT_FALSE(rewrite.test(&unbound));
    // Nothing was recorded: only the finder fills the sets.
    EXPECT_TRUE(downgrade.getRejected().empty());
    EXPECT_TRUE(downgrade.getPassed().empty());
}

TEST_F(OptionFilters, SetDifferenceAndIntersection)
{
    struct Case {
        Ids first;
        Ids second;
        Ids difference;
        Ids intersection;
    };
    const Case cases[] = {
        {{"C0", "D1", "D2"}, {"D1", "D3"}, {"C0", "D2"}, {"D1"}},
        {{"C0", "D1"}, {}, {"C0", "D1"}, {}},
        {{}, {"C0"}, {}, {}},
        {{"D3"}, {"C0", "D1", "D2", "D3"}, {}, {"D3"}},
    };
    for (const Case& c : cases) {
        const hal::DeviceSet first = setOf(c.first);
        const hal::DeviceSet second = setOf(c.second);
        EXPECT_EQ(idsOf(setDifference(first, second)), c.difference);
        EXPECT_EQ(idsOf(setIntersection(first, second)), c.intersection);
        EXPECT_EQ(idsOf(first), c.first);
        EXPECT_EQ(idsOf(second), c.second);
    }
}
