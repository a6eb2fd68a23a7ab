/*
 * Tests the attribute finders that search the device tree. An OR finder may hold several values
 * for one attribute, while an AND finder throws on a second matcher for the same attribute and
 * keeps the first one. The exact flag decides whether case matters, and an empty finder or an
 * empty attribute name throws. The fixture hangs drives of several interfaces below one controller
 * and adds one drive that is reachable only as an associate. The results show that find returns a
 * set ordered by id, includes the node searched from, and does not follow associates.
 */
#include <gtest/gtest.h>

#include "os_common/hal/deviceBase.h"
#include "os_common/hal/flashDevice.h"
#include "hal_test_helpers.h"
#include "support/storage_api_double.h"

using hal::DeviceBase;
using haltest::idsOf;

namespace {

// A controller "C" with drives of each interface below it, ids chosen so
// that set order differs from tree order.
struct FinderFixture : haltest::TreeFixture {
    // The controller every search starts from; set once in the constructor and owned by the
    // fixture root through addChild.
    DeviceBase* ctrl = nullptr;

    FinderFixture()
    {
        ctrl = root.addChild(make("C", api.CtrlAttrNameType, ""));
        DeviceBase* enclosure = ctrl->addChild(make("B", api.EnclosureAttrNameType, ""));
        enclosure->addChild(make("Z1", api.PhysicalDriveAttrNameType, api.PhysicalDriveAttrInterfaceValueSSSAS));
        ctrl->addChild(make("A2", api.PhysicalDriveAttrNameType, api.PhysicalDriveAttrInterfaceValueSSSATA));
        ctrl->addChild(make("M3", api.PhysicalDriveAttrNameType, api.PhysicalDriveAttrInterfaceValueSAS));
        DeviceBase* sep = ctrl->addChild(make("S", api.SEPAttrNameType, ""));
        api.set("S", api.SEPAttrProduct, "Shelf One");
        // X is linked only as an associate of S and never as a child, so the X and SS SAS matches
        // show whether find follows associates; no test finds it.
        sep->addAssociate(make("X", api.PhysicalDriveAttrNameType, api.PhysicalDriveAttrInterfaceValueSSSAS));
    }

    // Registers the id in the scripted interface with the type and interface attribute, then wraps
    // it in a Disk whatever the type, so only the recorded attributes decide what a finder
    // matches.
    DeviceBase* make(const std::string& id, const std::string& type, const std::string& interface)
    {
        api.add(id, "", type);
        api.set(id, api.PhysicalDriveAttrInterface, interface);
        return new hal::FlashDevice::Disk(id, &api);
    }
};

}  // namespace

TEST_F(FinderFixture, OrFinderAllowsSeveralMatchersOnOneAttribute)
{
    DeviceBase::OrDeviceFinder solidState;
    solidState.addMatcher(api.PhysicalDriveAttrInterface, api.PhysicalDriveAttrInterfaceValueSSSAS, true);
    solidState.addMatcher(api.PhysicalDriveAttrInterface, api.PhysicalDriveAttrInterfaceValueSSSATA, true);
    // Ordered by id, not by tree position; associates are not searched.
    EXPECT_EQ((std::vector<std::string>{"A2", "Z1"}), idsOf(ctrl->find(solidState)));

    // An AND finder allows one matcher per attribute: the second add throws
    // DuplicateMatcherException, and the asserts after the catch show the list still holds only
    // the first value.
    DeviceBase::AndDeviceFinder all;
    all.addMatcher(api.PhysicalDriveAttrInterface, api.PhysicalDriveAttrInterfaceValueSSSAS, true);
    try {
        all.addMatcher(api.PhysicalDriveAttrInterface, api.PhysicalDriveAttrInterfaceValueSSSATA, true);
        // Reached only if the duplicate add did not throw.
        FAIL();
    } catch (const DeviceBase::DeviceFinder::DuplicateMatcherException& e) {
        EXPECT_EQ(40, e.line());
        EXPECT_EQ("..\\os_common\\hal\\deviceFinder", e.file());
        EXPECT_EQ("Invalid override of finder attribute " + api.PhysicalDriveAttrInterface, e.details());
    }
    ASSERT_EQ(1u, all.getMatchers().size());
    EXPECT_EQ(api.PhysicalDriveAttrInterfaceValueSSSAS, all.getMatchers()[0].value);
}

TEST_F(FinderFixture, AllMatchersAndCaseRule)
{
    DeviceBase::AndDeviceFinder sep;
    sep.addMatcher(api.AttrType, api.SEPAttrNameType, true);
    // With exact set to false, "SHELF one" still matches the stored "Shelf One", so only the case
    // differs and it is ignored.
    sep.addMatcher(api.SEPAttrProduct, "SHELF one", false);
    EXPECT_EQ(std::vector<std::string>{"S"}, idsOf(ctrl->find(sep)));

    // The three-argument setMatcher replaces the existing product matcher in place and makes it
    // exact, so the differently cased value no longer matches anything.
    sep.setMatcher(api.SEPAttrProduct, "SHELF one", true);
    EXPECT_TRUE(ctrl->find(sep).empty());
    // The two-argument form replaces only the value and keeps the exact flag.
    sep.setMatcher(api.SEPAttrProduct, "Shelf One");
    // Still two matchers, with product second: setMatcher updated the existing entry rather than
    // appending one.
    ASSERT_EQ(2u, sep.getMatchers().size());
    EXPECT_TRUE(sep.getMatchers()[1].exact);
    EXPECT_EQ(std::vector<std::string>{"S"}, idsOf(ctrl->find(sep)));

    // An absent attribute reads as empty and matches only an empty value.
    DeviceBase::AndDeviceFinder noSerial;
    noSerial.addMatcher(api.PhysicalDriveAttrSerialNumber, "", true);
    // No node has a serial, so every node in the controller's subtree matches: C itself plus B,
    // Z1, A2, M3 and S gives 6; associate X is not counted.
    EXPECT_EQ(6u, ctrl->find(noSerial).size());

    // A leaf finds at most itself; findAll unites the finders' results.
    DeviceBase* leaf = *ctrl->find(sep).begin();
    EXPECT_EQ(1u, leaf->find(sep).size());
    DeviceBase::AndDeviceFinder sas;
    sas.addMatcher(api.PhysicalDriveAttrInterface, api.PhysicalDriveAttrInterfaceValueSAS, true);
    // sep matches S and sas matches only M3, because Z1 and X carry the SS SAS value and the exact
    // comparison is on the whole text; the union comes back ordered by id.
    EXPECT_EQ((std::vector<std::string>{"M3", "S"}), idsOf(ctrl->findAll({&sep, &sas})));
}

TEST_F(FinderFixture, FinderErrors)
{
    DeviceBase::AndDeviceFinder empty;
    // A finder with no matchers throws when used, for both the AND and the OR kind, instead of
    // matching everything or nothing.
    EXPECT_THROW(ctrl->find(empty), DeviceBase::DeviceFinder::EmptyMatcherListException);
    DeviceBase::OrDeviceFinder emptyOr;
    EXPECT_THROW(ctrl->find(emptyOr), DeviceBase::DeviceFinder::EmptyMatcherListException);
    // An empty attribute name is rejected by both finder kinds and by setMatcher before anything
    // is stored, so the list stays empty.
    EXPECT_THROW(empty.addMatcher("", "x", true), DeviceBase::DeviceFinder::InvalidFinderAttributeNameException);
    EXPECT_THROW(emptyOr.addMatcher("", "x", true), DeviceBase::DeviceFinder::InvalidFinderAttributeNameException);
    EXPECT_THROW(empty.setMatcher("", "x"), DeviceBase::DeviceFinder::InvalidFinderAttributeNameException);
    EXPECT_TRUE(empty.getMatchers().empty());
    empty.addMatcher(api.AttrType, "x", true);
    // clearMatchers drops every matcher, which makes the finder unusable again until one is added.
    empty.clearMatchers();
    EXPECT_TRUE(empty.getMatchers().empty());
}
