// The bridge's queries on the example machine's library tree: devices by id,
// attribute texts, the device ids below a parent and the associated ids, and
// which identifiers the library supplies.
#include <gtest/gtest.h>

#include <string>

#include "support/storage_api_double.h"
#include "transport_machine.h"
#include "velk/core/AttributeConstants.h"
#include "velk/core/AttributeValue.h"
#include "velk/operations/OperationConstants.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using transporttest::TransportMachine;
using IdSet = hal::StorageApiInterface::IdSet;

constexpr const char* kCtrl0 = bridgetest::kCtrl0;
constexpr const char* kBox = "AC:2993686580,SE:CTRL0BOX000110";

class Queries : public TransportMachine {
protected:
    // Gives the device of the id one more attribute.
    void Publish(const std::string& id, const std::string& name, const std::string& value)
    {
        auto device = Probe().findLibraryDevice(id);
        ASSERT_TRUE(device) << id;
        device->AddAttribute(Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(value)));
    }
};

TEST_F(Queries, TheEmptyIdIsTheRoot)
{
    EXPECT_TRUE(Bridge().deviceExists(""));
    // The empty id resolves to the tree's root, which reports the module-root type, while a
    // controller id reports its own controller type.
    EXPECT_EQ(Bridge().getAttribute("", Bridge().AttrType), ATTR_VALUE_TYPE_MOD_ROOT);
    EXPECT_EQ(Bridge().getAttribute(kCtrl0, Bridge().AttrType), ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
}

TEST_F(Queries, DevicesAreFoundByTheirUniqueIdOnly)
{
    EXPECT_TRUE(Bridge().deviceExists(bridgetest::kCtrl0Bay0));
    EXPECT_TRUE(Bridge().deviceExists(transporttest::kDirectAtaDrive));
    // Ids must match a device's unique id exactly: an unknown drive number is not found, and
    // neither is the controller prefix in lower case, so the match is case-sensitive.
    EXPECT_FALSE(Bridge().deviceExists("AC:2993686580,PD:99"));
    EXPECT_FALSE(Bridge().deviceExists("ac:2993686580"));
    // An id with no device behind it reads an empty type rather than failing.
    EXPECT_EQ(Bridge().getAttribute("AC:2993686580,PD:99", Bridge().AttrType), "");
    EXPECT_EQ(Probe().findLibraryDevice(kCtrl0)->GetAttributeText(ATTR_NAME_UNIQUE_ID), kCtrl0);
}

TEST_F(Queries, AttributeTextsComeBackTrimmed)
{
    struct Case {
        std::string stored;
        std::string read;
    };
    // The explicit lengths keep the embedded NUL bytes, so the expectations show blanks, tabs and
    // NULs stripped from both ends, e.g. " \0mixed \0" reads "mixed", and a text of NULs alone
    // reads empty.
    const Case cases[] = {
        {"plain", "plain"},
        {"  two words\t ", "two words"},
        {std::string("padded\0\0\0", 9), "padded"},
        {std::string(" \0mixed \0", 9), "mixed"},
        {std::string("\0\0", 2), ""},
    };
    for (const Case& c : cases) {
        // The same attribute name is published again each round, and each read expects the value
        // just published.
        Publish(kCtrl0, "ATTR_NAME_TEST_TEXT", c.stored);
        EXPECT_EQ(Bridge().getAttribute(kCtrl0, "ATTR_NAME_TEST_TEXT"), c.read);
    }
    // The enclosure's product id is padded with blanks as the device sends it.
    EXPECT_EQ(Probe().readLibraryAttribute(Probe().findLibraryDevice(kBox), ATTR_NAME_PRODUCT_ID), "SIMSEP 12G");
}

TEST_F(Queries, AnAbsentAttributeReadsEmpty)
{
    // A name the device never published reads empty, just as an unknown device does.
    EXPECT_EQ(Bridge().getAttribute(kCtrl0, "ATTR_NAME_NOT_PUBLISHED"), "");
    // An external identifier has no library attribute behind it.
    EXPECT_EQ(Bridge().getAttribute(bridgetest::kCtrl0Bay0, Bridge().PhysicalDriveAttrNDU), "");
}

TEST_F(Queries, AnEmptyTypeListsTheDirectChildren)
{
    const IdSet children{
        "AC:2993686580,A:0",
        "AC:2993686580,A:1",
        "AC:2993686580,Port:0",
        "AC:2993686580,Port:1",
        "AC:2993686580,Port:2",
        "AC:2993686580,SE:CTRL0BOX000110",
        "AC:2993686580,SV:600508B1001C4D2A0102030405060708",
        "AC:2993686580,Sensor:0",
        "AC:2993686580,Sensor:1",
        "AC:2993686580,Sensor:2",
        "AC:2993686580,Sensor:3",
    };
    // An empty type returns only the controller's direct children, the enclosure among them, not
    // the drives further down.
    EXPECT_EQ(Bridge().getDeviceIds(kCtrl0, ""), children);
    // An unknown parent yields an empty set, not an error.
    EXPECT_EQ(Bridge().getDeviceIds("AC:2993686580,PD:99", ""), IdSet{});
}

TEST_F(Queries, ATypeListsEveryPresentDeviceOfItBelowTheParent)
{
    const IdSet everyDrive{
        "AC:2993686580,PD:0",  "AC:2993686580,PD:1",  "AC:2993686580,PD:4", "AC:2993686580,PD:5",
        "AC:2993686580,PD:6",  "AC:2993686580,PD:7",  "AC:2993686580,PD:9", "AC:2993686580,PD:10",
        "AC:2993686580,PD:11", "AC:1500659906,PD:0",  "AC:1500659906,PD:1", "AC:1500659906,PD:2",
        "AC:1500659906,PD:9",  "AC:844475403,PD:5",   "AC:2777204887,PD:0",
    };
    // The empty parent is the root, so this collects the drives below every controller in the
    // tree.
    EXPECT_EQ(Bridge().getDeviceIds("", Bridge().PhysicalDriveAttrNameType), everyDrive);

    // The start device counts when it has the type.
    EXPECT_EQ(Bridge().getDeviceIds(kCtrl0, Bridge().CtrlAttrNameType), IdSet{kCtrl0});
    // Only devices of the asked type count, and the enclosure has none of the HBA type at or below
    // it.
    EXPECT_EQ(Bridge().getDeviceIds(kBox, Bridge().HbaAttrNameType), IdSet{});
}

TEST_F(Queries, CollectingAddsToWhatTheSetHolds)
{
    IdSet ids{"kept"};
    // Collecting inserts into the given set without clearing it first.
    Bridge().collectDeviceIds(kBox, Bridge().PhysicalDriveAttrNameType, ids);
    Bridge().collectDeviceIds("AC:2993686580,PD:99", "", ids);
    EXPECT_TRUE(ids.count("kept"));
    EXPECT_TRUE(ids.count(bridgetest::kCtrl0Bay0));
    // Ten entries: "kept" plus nine drives below the enclosure; the unknown parent added nothing.
    EXPECT_EQ(ids.size(), 10u);
}

TEST_F(Queries, ChildrenWithoutUniqueIdGiveOneEmptyId)
{
    for (const char* port : {"AC:2993686580,Port:0", "AC:2993686580,Port:1"}) {
        // Both ports lose their unique id, so each now reads as an empty id.
        Probe().findLibraryDevice(port)->RemoveAttribute(ATTR_NAME_UNIQUE_ID);
    }
    const IdSet children = Bridge().getDeviceIds(kCtrl0, "");
    // Eleven children become nine named ids plus the two empty ids, which the set holds once: ten.
    EXPECT_EQ(children.size(), 10u);
    EXPECT_TRUE(children.count(""));
    EXPECT_FALSE(children.count("AC:2993686580,Port:0"));
}

TEST_F(Queries, AssociatedIdsAreTheMembersOfEveryAssociation)
{
    // The array's data drives.
    EXPECT_EQ(Bridge().getAssociatedIds("AC:2993686580,A:0"),
              (IdSet{bridgetest::kCtrl0Bay0, bridgetest::kCtrl0Bay1}));
    IdSet ids{"kept"};
    Bridge().collectAssociatedIds("AC:2993686580,A:0", ids);
    // As with device ids, collecting associated ids keeps what the set already held.
    EXPECT_EQ(ids, (IdSet{"kept", bridgetest::kCtrl0Bay0, bridgetest::kCtrl0Bay1}));
    EXPECT_EQ(Bridge().getAssociatedIds("AC:2993686580,PD:99"), IdSet{});
}

TEST_F(Queries, TheLibrarySuppliesEveryIdentifierButTheExternalOnes)
{
    EXPECT_FALSE(Bridge().isLibraryAttribute(Bridge().PhysicalDriveAttrFirmware));
    EXPECT_FALSE(Bridge().isLibraryAttribute(Bridge().CtrlAttr4KiBPyrel));
    EXPECT_TRUE(Bridge().isLibraryAttribute(Bridge().AttrType));
    EXPECT_TRUE(Bridge().isExternalAttribute(Bridge().PhysicalDriveAttrSuppGPLLogQWMaskC0));
    // The empty name is not an external identifier.
    EXPECT_FALSE(Bridge().isExternalAttribute(""));
}

TEST_F(Queries, TheBridgeAndTheTestDoubleAgreeOnExternalIdentifiers)
{
    haltest::StorageApiDouble storageDouble;
    int external = 0;
// For each identifier name, the bridge and the double must classify it the same way, and the
// external ones are counted on the bridge's side.
#define CHECK_IDENTIFIER(name)                                                                 \
    EXPECT_EQ(Bridge().isExternalAttribute(Bridge().name), storageDouble.isExternalAttribute(storageDouble.name)) \
        << #name;                                                                                             \
    external += Bridge().isExternalAttribute(Bridge().name) ? 1 : 0;
    // The list macro expands the check once for each identifier it names.
    HAL_STORAGE_API_IDENTIFIERS(CHECK_IDENTIFIER)
#undef CHECK_IDENTIFIER
    EXPECT_EQ(external, 26);
}

}  // namespace
