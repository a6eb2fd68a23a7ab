/*
 * Tests the basic device node. It covers how the type code and host are taken from the type
 * attribute, and how parent, child and associate links are made or refused. It also checks which
 * tree operations only the root may run, how common attributes are read and normalized, and the
 * order a refresh visits nodes in. Nodes come from the shared fixture's make; linked ones belong
 * to the fixture root, which has no interface, and unlinked ones are held by unique_ptr in the
 * test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "os_common/hal/deviceBase.h"
#include "os_common/hal/flashDevice.h"
#include "hal_test_helpers.h"
#include "support/storage_api_double.h"

using hal::DeviceBase;
using hal::DeviceSet;
using haltest::idsOf;

namespace {

// Nodes over a scripted interface; the root has no interface and owns the tree.
struct NodeFixture : haltest::TreeFixture {
};

}  // namespace

TEST_F(NodeFixture, DeviceTypeFromAttrType)
{
    // Expected type code per type value. An unrelated attribute name used as the type gives 0, as
    // any unknown type would.
    const std::pair<const std::string*, int32_t> table[] = {
        {&api.HbaAttrAdapterTypeValueGeneric, 7}, {&api.HbaAttrAdapterTypeValueCsmi, 8},
        {&api.HbaAttrAdapterTypeValueNVMe, 9},    {&api.CtrlAttrNameType, 10},
        {&api.ExpanderAttrNameType, 1},           {&api.EnclosureAttrNameType, 3},
        {&api.DriveCageAttrNameType, 6},          {&api.PhysicalDriveAttrNameType, 4},
        {&api.SEPAttrNameType, 2},                {&api.NonKorvexDriveAttrNameType, 11},
        {&api.PhysicalDrive4knAttrNameType, 5},   {&api.ArrayAttrNameType, 12},
        {&api.LunAttrNameType, 13},               {&api.MirrorGroupAttrNameType, 14},
        {&api.ParityGroupAttrNameType, 15},       {&api.PortAttrNameType, 16},
        {&api.CtrlAttrFirmware, 0},
    };
    for (const auto& [type, code] : table) {
        std::unique_ptr<DeviceBase> d(make("x", *type));
        EXPECT_EQ(code, d->getDeviceType()) << *type;
        // Only codes 7 to 10, the three adapter types and the array controller type, make a node
        // its own host; every other node starts with no host.
        EXPECT_EQ(code >= 7 && code <= 10, d->host == d.get()) << *type;
    }
    // A host bus adapter reads as its adapter type; without one it is generic.
    std::unique_ptr<DeviceBase> hba(make("hba", api.HbaAttrNameType));
    // A host bus adapter with no adapter type attribute reads as code 7, the generic adapter.
    EXPECT_EQ(7, hba->getDeviceType());
    api.set("hba", api.HbaAttrAdapterType, api.HbaAttrAdapterTypeValueCsmi);
    // Setting the adapter type afterwards changes the code, so the code is read on each call
    // rather than fixed at construction.
    EXPECT_EQ(8, hba->getDeviceType());
    // The root has no interface and reports code 0 instead of throwing.
    EXPECT_EQ(0, root.getDeviceType());
}

TEST_F(NodeFixture, HostRuleAndLinks)
{
    DeviceBase* ctrl = root.addChild(make("C", api.CtrlAttrNameType));
    DeviceBase* enclosure = ctrl->addChild(make("E", api.EnclosureAttrNameType));
    DeviceBase* drive = enclosure->addChild(make("D", api.PhysicalDriveAttrNameType));
    DeviceBase* port = make("P", api.PortAttrNameType);
    drive->addAssociate(port);

    EXPECT_EQ(ctrl, ctrl->host);
    // Host is taken from the nearest ancestor that is its own host, so the enclosure and the drive
    // both get C.
    EXPECT_EQ(ctrl, enclosure->host);
    EXPECT_EQ(ctrl, drive->host);
    EXPECT_EQ(nullptr, root.host);
    EXPECT_EQ(&root, ctrl->parent);
    EXPECT_EQ(drive, port->parent);  // an associate without parent takes one

    // An associate that already has a parent keeps it; a child always takes the new one.
    DeviceBase* other = root.addChild(make("O", api.ArrayAttrNameType));
    // D already has the enclosure as parent, so becoming O's associate leaves that link alone.
    other->addAssociate(drive);
    EXPECT_EQ(enclosure, drive->parent);
    other->addChild(port);
    EXPECT_EQ(other, port->parent);
    // After addChild moves P under O, P's host is recomputed: O is an array and the root has no
    // host, so the result is null.
    EXPECT_EQ(nullptr, port->host);

    // Adding the same associate twice keeps one.
    other->addAssociate(drive);
    EXPECT_EQ(std::vector<std::string>{"D"}, idsOf(other->getAssociates()));

    EXPECT_EQ("/", root.getPath());
    EXPECT_EQ("/C", ctrl->getPath());
    EXPECT_EQ("/C/E/D", drive->getPath());
    // countSubtree counts the root: root, C, E, D, O and P make 6, with P counted once as O's
    // child.
    EXPECT_EQ(6u, root.countSubtree());
    DeviceSet all;
    root.collectSubtree(all);
    // collectSubtree leaves the root out and returns the five other nodes ordered by id.
    EXPECT_EQ((std::vector<std::string>{"C", "D", "E", "O", "P"}), idsOf(all));
}

TEST_F(NodeFixture, LinkErrorsLeaveBothNodesUnchanged)
{
    DeviceBase* ctrl = root.addChild(make("C", api.CtrlAttrNameType));
    DeviceBase* drive = ctrl->addChild(make("D", api.PhysicalDriveAttrNameType));
    std::unique_ptr<DeviceBase> twin(make("D", api.PhysicalDriveAttrNameType));
    // sameId is a distinct object that carries the id of the controller it will be offered to.
    std::unique_ptr<DeviceBase> sameId(make("C", api.PhysicalDriveAttrNameType));

    EXPECT_THROW(ctrl->addChild(nullptr), DeviceBase::InvalidNullPointerException);
    EXPECT_THROW(ctrl->addAssociate(nullptr), DeviceBase::InvalidNullPointerException);
    // A node cannot be its own associate; this is reported as a parent-child loop.
    EXPECT_THROW(ctrl->addAssociate(ctrl), DeviceBase::RecursiveParentChildException);
    try {
        // A child with the same id as the parent counts as a loop even though it is a different
        // object.
        ctrl->addChild(sameId.get());
        FAIL();
    } catch (const DeviceBase::RecursiveParentChildException& e) {
        EXPECT_EQ("Recursive loop parent<->child device C", e.details());
    }
    try {
        ctrl->addChild(twin.get());
        FAIL();
    } catch (const DeviceBase::DuplicateChildException& e) {
        // A second child with an id already present is refused, not merged or replaced.
        EXPECT_EQ("Adding second child device ID D to device C", e.details());
        // what() joins the message and the details with a newline and a tab.
        EXPECT_STREQ("Trying to add duplicate child device\n\tAdding second child device ID D to device C", e.what());
    }
    // Every refused link left both sides as they were: no parent was set and C still has only D.
    EXPECT_EQ(nullptr, twin->parent);
    EXPECT_EQ(nullptr, sameId->parent);
    EXPECT_EQ(std::vector<std::string>{"D"}, idsOf(ctrl->getChildren()));
    EXPECT_EQ(ctrl, drive->parent);
}

TEST_F(NodeFixture, TreeOperationsOnlyFromTheRoot)
{
    DeviceBase* ctrl = root.addChild(make("C", api.CtrlAttrNameType));
    DeviceBase* drive = ctrl->addChild(make("D", api.PhysicalDriveAttrNameType));
    DeviceBase* port = make("P", api.PortAttrNameType);
    drive->addAssociate(port);

    // Deleting or unlinking the tree from any node other than the root throws.
    EXPECT_THROW(ctrl->deleteTree(), DeviceBase::NonRootTreeDeleteException);
    try {
        ctrl->disassociateTree();
        FAIL();
    } catch (const DeviceBase::NonRootTreeDeleteException& e) {
        EXPECT_EQ("Tried to disassociate nodes from non-Root device C", e.details());
    }
    // The failed calls changed nothing: root, C and D make 3, since associate P is not counted.
    EXPECT_EQ(3u, root.countSubtree());

    // disassociateTree returns every node, associates included, with all links cut; the caller
    // must link or free them.
    DeviceSet nodes = root.disassociateTree();
    EXPECT_EQ((std::vector<std::string>{"C", "D", "P"}), idsOf(nodes));
    EXPECT_TRUE(root.getChildren().empty());
    for (DeviceBase* n : nodes) {
        EXPECT_EQ(nullptr, n->parent);
        EXPECT_EQ(nullptr, n->host);
        EXPECT_TRUE(n->getChildren().empty());
        EXPECT_TRUE(n->getAssociates().empty());
    }
    // Link them again and delete the whole tree from the root.
    root.addChild(ctrl)->addChild(drive)->addAssociate(port);
    root.deleteTree();
    EXPECT_TRUE(root.getChildren().empty());
    EXPECT_EQ(nullptr, root.host);
}

TEST_F(NodeFixture, CommonReaders)
{
    std::unique_ptr<DeviceBase> ctrl(make("C", api.CtrlAttrNameType));
    // An eight-character hex id is trimmed and its two four-character halves swapped: " 1234ABCD "
    // gives "ABCD1234".
    api.set("C", api.CtrlAttrSubSystemIdHex, " 1234ABCD ");
    api.set("C", api.CtrlAttrFirmware, "7.10");
    api.set("C", api.CtrlAttrCPLDRevision, "0x0C");
    EXPECT_EQ("ABCD1234", ctrl->getProductId());
    EXPECT_EQ("7.10", ctrl->getFirmwareVersion());
    EXPECT_EQ("0x0C", ctrl->getCpldRevision());
    api.set("C", api.CtrlAttrSubSystemIdHex, "12AB34");
    // A six-character id is not swapped and comes back as stored.
    EXPECT_EQ("12AB34", ctrl->getProductId());

    std::unique_ptr<DeviceBase> drive(make("D", api.PhysicalDriveAttrNameType));
    api.set("D", api.PhysicalDriveAttrModel, "ACME   X123 ");
    // The model is trimmed and only its last word kept, "ACME   X123 " becoming "X123"; a drive's
    // product id is that model.
    EXPECT_EQ("X123", drive->getModel());
    EXPECT_EQ("X123", drive->getProductId());
    EXPECT_EQ("", drive->getCpldRevision());
    api.set("D", api.PhysicalDriveAttrModel, "X123");
    EXPECT_EQ("X123", drive->getModel());

    std::unique_ptr<DeviceBase> hba(make("H", api.HbaAttrNameType));
    api.set("H", api.HbaAttrPciDeviceID, "0x028F");
    // A host bus adapter's product id is its PCI device id.
    EXPECT_EQ("0x028F", hba->getProductId());

    // Parsing skips leading blanks and stops at the first non-digit, so " -7x" gives -7, while
    // text with no number or an empty value gives 0.
    const std::pair<const char*, int32_t> numbers[] = {{"42", 42}, {" -7x", -7}, {"abc", 0}, {"", 0}};
    for (const auto& [text, value] : numbers) {
        api.set("D", api.PhysicalDriveAttrDevBufSize, text);
        EXPECT_EQ(value, drive->getAttributeAsInt(api.PhysicalDriveAttrDevBufSize)) << text;
    }

    // getAttribute on a node with no interface throws, but the higher-level readers give an empty
    // string instead.
    EXPECT_THROW(root.getAttribute(api.AttrType), DeviceBase::UseOfNullInterfaceException);
    EXPECT_EQ("", root.getFirmwareVersion());
    EXPECT_EQ("", root.getProductId());
}

TEST_F(NodeFixture, RefreshVisitsChildrenDepthFirstThenAssociates)
{
    DeviceBase* ctrl = root.addChild(make("C", api.CtrlAttrNameType));
    DeviceBase* array = ctrl->addChild(make("A", api.ArrayAttrNameType));
    array->addChild(make("L", api.LunAttrNameType));
    DeviceBase* port = make("P", api.PortAttrNameType);
    ctrl->addAssociate(port);
    port->addChild(make("Q", api.PhysicalDriveAttrNameType));

    ctrl->refreshAndReenumerate();
    // Children are refreshed depth first with each child after its own children, so L comes before
    // A. Associate P comes next, but P's child Q is not visited, and the reenumeration of C comes
    // last.
    EXPECT_EQ((std::vector<std::string>{"L", "A", "P", "reenumerate C"}), api.refreshed);
}
