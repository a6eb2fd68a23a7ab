#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "filter_tree_fixture.h"
#include "os_common/flash/filter/FlashableFinder.h"
#include "os_common/flash/filter/HostStatusFilter.h"
#include "os_common/flash/filter/SEPZoningFilter.h"
#include "os_common/flash/filter/SpecFilter.h"
#include "os_common/flash/filter/StatusFilter.h"

using selectiontest::idsOf;
using Ids = std::vector<std::string>;

namespace {

// root -> C0 -> D1 (SAS), D2 (SATA), S1 (enclosure processor of a zoning-listed product)
// root -> C9 (associated with C0) -> D9
// root -> S0 (enclosure processor without a host)
class ConditionFilters : public selectiontest::FilterTree {
protected:
    void SetUp() override
    {
        controller("C0");
        drive("D1", "C0", api.PhysicalDriveAttrInterfaceValueSAS);
        drive("D2", "C0", api.PhysicalDriveAttrInterfaceValueSATA);
        sep("S1", "C0", hal::zoningRestrictedSepProducts.front());
        controller("C9");
        api.associate("C9", "C0");
        drive("D9", "C9", api.PhysicalDriveAttrInterfaceValueSAS);
        sep("S0", "", "XQ Other");
        build();
    }

    // A test answer and the cut flag it left (starting from `cut`).
    static std::pair<bool, bool> answer(FilterInterface& filter, hal::DeviceBase* device, bool cut = false)
    {
        const bool refused = filter.test(device, cut);
        return {refused, cut};
    }
};

} // namespace

TEST_F(ConditionFilters, RequirementTexts)
{
    EXPECT_EQ(Ostrel::StatusFilter().toString(),
              "Requires device and all attached and associated devices to have \"OK\" status");
    EXPECT_EQ(Ostrel::HostStatusFilter().toString(), "Requires host device and its parent device to have \"OK\" status");
    EXPECT_EQ(Ostrel::SEPZoningFilter().toString(), "SEP Flash in Zoned environment is not allowed");
    EXPECT_EQ(Ostrel::SpecFilter().toString(), "Disk devices must have SPC-2, SPC-3, or SPC-4");
}

TEST_F(ConditionFilters, StatusFilterThroughTheFinder)
{
    struct Case {
        const char* what;
        std::function<void()> setup;
        Ids passed;
    };
    const Case cases[] = {
        {"healthy", [] {}, {"C0", "C9", "D1", "D2", "D9", "S0", "S1"}},
        // A bad controller takes its subtree; the controller associated with
        // it is refused alone.
        {"bad controller", [&] { api.set("C0", api.CtrlAttrStatus, "FAILED"); }, {"D9", "S0"}},
        {"predictive failure", [&] { api.set("D1", api.PhysicalDriveAttrStatus,
                                             api.PhysicalDriveAttrStatusValuePredictiveFailure); },
         {"C0", "C9", "D1", "D2", "D9", "S0", "S1"}},
        // A bad child of an associated controller refuses C9 but not its drive.
        {"bad drive", [&] { api.set("D2", api.PhysicalDriveAttrStatus, "FAILED"); },
         {"C0", "D1", "D9", "S0", "S1"}},
        {"ok texts", [&] {
             api.set("C0", api.CtrlAttrStatus, api.CtrlAttrStatusValueOk);
             api.set("S1", api.SEPAttrStatus, "  ");
         },
         {"C0", "C9", "D1", "D2", "D9", "S0", "S1"}},
    };
    for (const Case& c : cases) {
        api.set("C0", api.CtrlAttrStatus, "");
        api.set("D1", api.PhysicalDriveAttrStatus, "");
        api.set("D2", api.PhysicalDriveAttrStatus, "");
        c.setup();
        Ostrel::StatusFilter filter;
        FlashableFinder finder;
        finder.addFilter(&filter);
        EXPECT_EQ(idsOf(finder.findFlashable(root())), c.passed) << c.what;
    }
    // The cut is asked for by a bad device or ancestor only.
    api.set("C0", api.CtrlAttrStatus, "FAILED");
    Ostrel::StatusFilter filter;
    EXPECT_EQ(answer(filter, node("C0")), std::make_pair(true, true));
    EXPECT_EQ(answer(filter, node("D1")), std::make_pair(true, true));
    EXPECT_EQ(answer(filter, node("C9"), true), std::make_pair(true, false));
    EXPECT_EQ(answer(filter, node("S0"), true), std::make_pair(false, false));
}

TEST_F(ConditionFilters, HostStatusFilter)
{
    Ostrel::HostStatusFilter filter;
    // A device without a controller or adapter above it.
    EXPECT_EQ(answer(filter, node("S0"), true), std::make_pair(true, false));
    EXPECT_EQ(answer(filter, node("D1")), std::make_pair(false, false));
    EXPECT_EQ(answer(filter, node("C0")), std::make_pair(false, false));

    // A degraded controller still hosts; one that cannot be reached does not.
    api.set("C0", api.CtrlAttrStatus, "FAILED");
    api.set("C0", api.CtrlAttrState, api.CtrlAttrStateValueCacheProblem);
    EXPECT_FALSE(filter.test(node("D1")));
    api.set("C0", api.CtrlAttrState, api.CtrlAttrStateValueCommunicationError);
    EXPECT_TRUE(filter.test(node("D1")));
    EXPECT_TRUE(filter.test(node("C0")));
    EXPECT_FALSE(filter.test(node("D9")));

    // An enclosure processor stands on its own status too.
    api.set("C0", api.CtrlAttrStatus, "");
    api.set("S1", api.SEPAttrStatus, "FAILED");
    EXPECT_TRUE(filter.test(node("S1")));
    api.set("S1", api.SEPAttrStatus, api.SEPAttrStatusValueOk);
    EXPECT_FALSE(filter.test(node("S1")));
}

TEST_F(ConditionFilters, SepZoningFilter)
{
    Ostrel::SEPZoningFilter filter;
    EXPECT_EQ(answer(filter, node("S1"), true), std::make_pair(false, false));
    api.set("C0", api.CtrlAttrZoningEnabled, api.CtrlAttrZoningEnabledTrue);
    EXPECT_EQ(answer(filter, node("S1")), std::make_pair(true, false));
    // Only enclosure processors of the listed products are refused.
    EXPECT_FALSE(filter.test(node("C0")));
    EXPECT_FALSE(filter.test(node("D1")));
    api.set("S1", api.SEPAttrProduct, "XQ Other");
    EXPECT_FALSE(filter.test(node("S1")));
}

TEST_F(ConditionFilters, SpecFilterReadsTheSasDrivesSpcVersion)
{
    Ostrel::SpecFilter filter;
    struct Case {
        std::string revision;
        bool refused;
    };
    const Case cases[] = {{"", true}, {"3", true}, {"4", false}, {"5", false}, {"6", false}, {"7", true}, {"x", true}};
    for (const Case& c : cases) {
        api.set("D1", api.PhysicalDriveAttrSPCRev, c.revision);
        // The filter leaves the caller's cut flag as it was.
        EXPECT_EQ(answer(filter, node("D1"), true), std::make_pair(c.refused, true)) << c.revision;
    }
    for (const char* id : {"D2", "C0", "S1"}) {
        EXPECT_FALSE(filter.test(node(id))) << id;
    }
    hal::FlashDevice::Disk unbound("U", nullptr);
    EXPECT_TRUE(filter.test(&unbound));
}
