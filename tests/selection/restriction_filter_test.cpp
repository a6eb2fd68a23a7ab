#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_tree_fixture.h"
#include "os_common/flash/filter/FlashableFinder.h"
#include "os_common/flash/filter/RestrictionFilter.h"
#include "os_common/xml/expression/XmlBooleanExpression.h"
#include "os_common/xml/file/TaskXmlHandler.h"

using selectiontest::idsOf;
using Ids = std::vector<std::string>;

namespace {

// An operand comparison that is true for SATA drives.
const std::string kIsSata =
    "operator=\"eq\" lhs=\"device:PhysicalDriveAttrInterface\" rhs=\"attr:PhysicalDriveAttrInterfaceValueSATA\"";
// True for the array controllers.
const std::string kIsController = "operator=\"eq\" lhs=\"device:AttrType\" rhs=\"attr:CtrlAttrNameType\"";

std::string taskWith(const std::string& dependencies)
{
    return "<task><installation><install><install_caps online=\"yes\"/></install></installation>" + dependencies +
           "</task>";
}

std::string restrictions(const std::string& expressions, const std::string& description = "Restricted")
{
    return "<dependencies><description>" + description + "</description><restrictions>" + expressions +
           "</restrictions></dependencies>";
}

// root -> C0 -> D1 (SAS), D2 (SATA);
// root -> H0 (host bus adapter) -> DS (SAS, can flash deferred), DN (SATA, cannot flash at all)
class Restriction : public selectiontest::FilterTree {
protected:
    void SetUp() override
    {
        controller("C0");
        drive("D1", "C0", api.PhysicalDriveAttrInterfaceValueSAS);
        drive("D2", "C0", api.PhysicalDriveAttrInterfaceValueSATA);
        hba("H0");
        drive("DS", "H0", api.PhysicalDriveAttrInterfaceValueSAS);
        api.set("DS", api.PhysicalDriveAttrFastWrBufModes, "15");
        api.set("DS", api.PhysicalDriveAttrSuppWrBufModes, "16");
        drive("DN", "H0", api.PhysicalDriveAttrInterfaceValueSATA);
        build();
    }

    // The devices the filter alone lets through, from the root.
    Ids passedBy(const std::string& task)
    {
        taskXml.parse(taskWith(task));
        Ostrel::RestrictionFilter filter(taskXml);
        FlashableFinder finder;
        finder.addFilter(&filter);
        return idsOf(finder.findFlashable(root()));
    }

    hal::FlashDeviceBase* flashable(const std::string& id) { return dynamic_cast<hal::FlashDeviceBase*>(node(id)); }

    Ostrel::TaskXmlHandler taskXml;
};

} // namespace

TEST_F(Restriction, WhichDevicesEachRestrictionRefuses)
{
    const Ids all = {"C0", "D1", "D2", "DN", "DS", "H0"};
    struct Case {
        const char* what;
        std::string dependencies;
        Ids passed;
    };
    const Case cases[] = {
        {"no dependencies", "", all},
        {"no restrictions", "<dependencies><description>D</description></dependencies>", all},
        {"empty restrictions", restrictions(""), all},
        {"plain expression", restrictions("<expr " + kIsSata + "/>"), {"C0", "D1", "DS", "H0"}},
        // Only the first restriction counts.
        {"two restrictions", restrictions("<expr " + kIsSata + "/><expr " + kIsController + "/>"),
         {"C0", "D1", "DS", "H0"}},
        // An expression without operator is false rather than malformed.
        {"no operator", restrictions("<expr lhs=\"1\" rhs=\"1\"/>"), all},
        {"recursive", restrictions("<expr-recursive " + kIsController + "/>"), {"DN", "DS", "H0"}},
        // Under NOT the recursive node is still reached, but the controller
        // is accepted and nothing below it is cut; everything else is refused.
        {"recursive under NOT", restrictions("<expr operator=\"NOT\"><expr-recursive " + kIsController +
                                             "/></expr>"),
         {"C0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(passedBy(c.dependencies), c.passed) << c.what;
    }
}

TEST_F(Restriction, DescriptionIsTheRequirementText)
{
    taskXml.parse(taskWith(restrictions("<expr " + kIsSata + "/>", "Only SAS drives")));
    Ostrel::RestrictionFilter filter(taskXml);
    EXPECT_EQ(filter.toString(), "Only SAS drives");
    EXPECT_EQ(filter.getDescription(), "Only SAS drives");
    Ostrel::TaskXmlHandler builtIn;
    EXPECT_EQ(Ostrel::RestrictionFilter(builtIn).toString(), "");
}

TEST_F(Restriction, CutFollowsTheRecursiveNodes)
{
    taskXml.parse(taskWith(restrictions("<expr operator=\"OR\"><expr-recursive " + kIsController + "/><expr " +
                                        kIsSata + "/></expr>")));
    Ostrel::RestrictionFilter filter(taskXml);
    struct Case {
        std::string id;
        bool refused;
        bool cut;
    };
    const Case cases[] = {{"C0", true, true}, {"D2", true, false}, {"D1", false, false}, {"C0", true, true}};
    for (const Case& c : cases) {
        bool cut = true;
        EXPECT_EQ(filter.test(node(c.id), cut), c.refused) << c.id;
        EXPECT_EQ(cut, c.cut) << c.id;
    }
}

TEST_F(Restriction, DeferSwitchesCapableDevicesToDeferredFlashing)
{
    // True for every drive; only DS can flash deferred.
    const std::string dependencies = restrictions(
        "<expr-defer operator=\"eq\" lhs=\"device:AttrType\" rhs=\"attr:PhysicalDriveAttrNameType\"/>");
    ASSERT_TRUE(flashable("DS")->supportsFlashKind(hal::FlashKindDeferred));
    ASSERT_FALSE(flashable("DN")->supportsFlashKind(hal::FlashKindDeferred));

    // Tested twice through the finder, the capable drive gives the same answer.
    EXPECT_EQ(passedBy(dependencies), (Ids{"C0", "DS", "H0"}));
    EXPECT_EQ(flashable("DS")->flashKind, hal::FlashKindDeferred);
    EXPECT_EQ(flashable("DN")->flashKind, hal::FlashKindNone);
    EXPECT_EQ(flashable("D1")->flashKind, hal::FlashKindNone);
    EXPECT_EQ(flashable("C0")->flashKind, hal::FlashKindNone);
}

TEST_F(Restriction, MalformedRestrictionsReachTheCaller)
{
    taskXml.parse(taskWith(restrictions("<expr operator=\"AND\"><expr " + kIsSata + "/></expr>")));
    Ostrel::RestrictionFilter malformed(taskXml);
    EXPECT_THROW(malformed.test(node("D1")), Xml::XmlBooleanExpression::MalformedExpressionException);

    taskXml.parse(taskWith(restrictions("<expr operator=\"eq\" lhs=\"attr:NoSuchSymbol\" rhs=\"\"/>")));
    Ostrel::RestrictionFilter unknown(taskXml);
    EXPECT_THROW(unknown.test(node("D1")), Xml::XmlDeviceMatcher::InvalidAttributeSymbol);
}
