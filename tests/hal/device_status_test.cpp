/*
 * Tests the status checks of device nodes. A node's own status is read from the status attribute
 * of its type and compared with that type's OK values, and the raw status text comes back as the
 * reason. The host, associate, associated-subtree, ancestor, SEP zoning and maker-branding checks
 * use the same attribute reads across parent, child and associate links. Each test makes nodes
 * through the shared fixture and changes attributes in the scripted interface between checks. The
 * changing results show that every check reads the interface when it is called rather than caching
 * anything.
 */
#include <gtest/gtest.h>

#include <memory>

#include "os_common/hal/deviceBase.h"
#include "os_common/hal/flashDevice.h"
#include "hal_test_helpers.h"
#include "support/storage_api_double.h"

using hal::DeviceBase;

namespace {

struct StatusFixture : haltest::TreeFixture {
};

}  // namespace

TEST_F(StatusFixture, OwnStatusByType)
{
    // One row per node type: where its status lives, the value to store there, and whether
    // checkStatus should call that OK.
    struct Case {
        const std::string* type;
        const std::string* statusName;
        std::string status;
        bool ok;
    };
    // Predictive failure counts as OK for a physical drive but not for an enclosure, a blank
    // status passes for the other drive type, and ports and mirror groups pass whatever is stored.
    const Case cases[] = {
        {&api.PhysicalDriveAttrNameType, &api.PhysicalDriveAttrStatus, api.PhysicalDriveAttrStatusValueOk, true},
        {&api.PhysicalDriveAttrNameType, &api.PhysicalDriveAttrStatus,
         api.PhysicalDriveAttrStatusValuePredictiveFailure, true},
        {&api.NonKorvexDriveAttrNameType, &api.PhysicalDriveAttrStatus, "   ", true},
        {&api.PhysicalDriveAttrNameType, &api.PhysicalDriveAttrStatus, "FAILED", false},
        {&api.EnclosureAttrNameType, &api.EnclosureAttrStatus, api.PhysicalDriveAttrStatusValuePredictiveFailure,
         false},
        {&api.SEPAttrNameType, &api.SEPAttrStatus, api.SEPAttrStatusValueOk, true},
        {&api.ExpanderAttrNameType, &api.ExpanderAttrStatus, "DEGRADED", false},
        {&api.DriveCageAttrNameType, &api.DriveCageAttrStatus, api.DriveCageAttrStatusValueOk, true},
        {&api.HbaAttrNameType, &api.HbaAttrStatus, "BAD", false},
        {&api.ArrayAttrNameType, &api.ArrayAttrStatus, api.ArrayAttrStatusValueOk, true},
        {&api.LunAttrNameType, &api.LunAttrStatus, "INTERIM RECOVERY", false},
        {&api.PortAttrNameType, &api.PortAttrName, "anything", true},
        {&api.MirrorGroupAttrNameType, &api.MirrorGroupAttrType, "anything", true},
    };
    for (const Case& c : cases) {
        // Each node is freed by its unique_ptr at the end of the iteration; all rows reuse the id
        // "d", and api.set replaces the status value each time.
        std::unique_ptr<DeviceBase> d(make("d", *c.type));
        api.set("d", *c.statusName, c.status);
        // The reason starts out non-empty so the check is seen to overwrite it; ports and mirror
        // groups clear it to empty.
        std::string reason = "stale";
        EXPECT_EQ(c.ok, d->checkStatus(reason)) << *c.type << " " << c.status;
        EXPECT_EQ(c.ok, d->isStatusOk());
        // Ports and mirror groups give no status text as the reason; every other type reports the
        // raw value it read.
        const bool reported = *c.type != api.PortAttrNameType && *c.type != api.MirrorGroupAttrNameType;
        EXPECT_EQ(reported ? c.status : "", reason) << *c.type;
    }
    // A type outside the table passes, with UNKNOWN DEVICE as the reason.
    std::unique_ptr<DeviceBase> unknown(make("u", "something else"));
    std::string reason;
    EXPECT_TRUE(unknown->checkStatus(reason));
    EXPECT_EQ("UNKNOWN DEVICE", reason);
    // The fixture root has no interface: its own check and its host check both fail and leave an
    // empty reason instead of throwing.
    EXPECT_FALSE(root.checkStatus(reason));
    EXPECT_EQ("", reason);
    EXPECT_FALSE(root.checkHostStatus(reason));
}

TEST_F(StatusFixture, ControllerStatusTextAndHostStatus)
{
    std::unique_ptr<DeviceBase> ctrl(make("C", api.CtrlAttrNameType));
    api.set("C", api.CtrlAttrStatus, api.CtrlAttrStatusValueOk);
    std::string reason;
    EXPECT_TRUE(ctrl->checkStatus(reason));
    // An OK controller reports just its status value as the reason.
    EXPECT_EQ(api.CtrlAttrStatusValueOk, reason);

    api.set("C", api.CtrlAttrStatus, "DEGRADED");
    api.set("C", api.CtrlAttrState, api.CtrlAttrStateValueCacheProblem);
    api.set("C", api.CtrlCacheAttrStatus, "CACHE BAD");
    api.set("C", api.CtrlCacheAttrState, "DISABLED");
    // With a non-OK status, the text is the status followed by state, cache status and cache
    // state, each label padded to the same column.
    const std::string expected = "DEGRADED\nState:              " + api.CtrlAttrStateValueCacheProblem +
                                 "\nCache Status:       CACHE BAD\nCache State:        DISABLED";
    EXPECT_EQ(expected, ctrl->getControllerStatusText());
    // The failing check gives the same multi-line text as getControllerStatusText for its reason.
    EXPECT_FALSE(ctrl->checkStatus(reason));
    EXPECT_EQ(expected, reason);
    // A degraded controller still serves as a host...
    EXPECT_TRUE(ctrl->checkHostStatus(reason));
    // ...unless it cannot be reached or is not recognised.
    for (const std::string* state : {&api.CtrlAttrStateValueCommunicationError, &api.CtrlAttrStateValueNotRecognized}) {
        api.set("C", api.CtrlAttrState, *state);
        EXPECT_FALSE(ctrl->isHostStatusOk()) << *state;
    }

    std::unique_ptr<DeviceBase> sep(make("S", api.SEPAttrNameType));
    api.set("S", api.SEPAttrStatus, "FAILED");
    // A SEP's host check uses the SEP's own status, so FAILED both fails it and becomes the
    // reason.
    EXPECT_FALSE(sep->checkHostStatus(reason));
    EXPECT_EQ("FAILED", reason);
    std::unique_ptr<DeviceBase> drive(make("D", api.PhysicalDriveAttrNameType));
    // A drive is not a host type: its host check passes with UNKNOWN DEVICE, and its controller
    // status text is empty.
    EXPECT_TRUE(drive->checkHostStatus(reason));
    EXPECT_EQ("UNKNOWN DEVICE", reason);
    EXPECT_EQ("", drive->getControllerStatusText());
}

TEST_F(StatusFixture, NeighbourChecks)
{
    // Tree shape: C holds A, which holds D; D has associates L and P; P has child Q, L has child
    // R, and R has child T.
    DeviceBase* ctrl = root.addChild(make("C", api.CtrlAttrNameType));
    DeviceBase* array = ctrl->addChild(make("A", api.ArrayAttrNameType));
    DeviceBase* drive = array->addChild(make("D", api.PhysicalDriveAttrNameType));
    // L and P are never added as children, so addAssociate makes D their parent.
    DeviceBase* lun = make("L", api.LunAttrNameType);
    DeviceBase* port = make("P", api.PortAttrNameType);
    drive->addAssociate(lun);
    drive->addAssociate(port);
    DeviceBase* portDrive = port->addChild(make("Q", api.PhysicalDriveAttrNameType));
    DeviceBase* lunMember = lun->addChild(make("R", api.PhysicalDriveAttrNameType));
    DeviceBase* lunLevel2 = lunMember->addChild(make("T", api.PhysicalDriveAttrNameType));
    (void)portDrive;
    (void)lunLevel2;

    std::string reason;
    // No status attribute is set yet, and all three neighbour checks pass.
    EXPECT_TRUE(drive->checkAssociatesStatus(reason));
    EXPECT_TRUE(drive->checkAssociatedSubtreeStatus(reason));
    EXPECT_TRUE(drive->checkAncestorsStatus(reason));

    // Associated ports are skipped entirely; only one level below an associate counts.
    api.set("Q", api.PhysicalDriveAttrStatus, "FAILED");
    api.set("T", api.PhysicalDriveAttrStatus, "FAILED");
    // Q sits under an associated port and T two levels below associate L, so neither failure
    // reaches this check.
    EXPECT_TRUE(drive->isAssociatedSubtreeOk());
    // R is the direct child of associate L, so its value fails the check and is returned as the
    // reason.
    api.set("R", api.PhysicalDriveAttrStatus, "REBUILDING");
    EXPECT_FALSE(drive->checkAssociatedSubtreeStatus(reason));
    EXPECT_EQ("REBUILDING", reason);

    // The associate's own status is checked by checkAssociatesStatus, separately from its
    // children.
    api.set("L", api.LunAttrStatus, "FAILED");
    EXPECT_FALSE(drive->checkAssociatesStatus(reason));
    EXPECT_EQ("FAILED", reason);
    EXPECT_FALSE(drive->areAssociatesOk());

    // Ancestors below the root: the array, then the controller.
    api.set("A", api.ArrayAttrStatus, "DEGRADED");
    // A is reached before C on the way up, so A's value is what fails the check.
    EXPECT_FALSE(drive->checkAncestorsStatus(reason));
    EXPECT_EQ("DEGRADED", reason);
    // The controller's only ancestor is the root, which is not checked, so it passes while A is
    // degraded.
    EXPECT_TRUE(ctrl->areAncestorsOk());
}

TEST_F(StatusFixture, SepZoning)
{
    // The fixture relies on seven restricted products and picks index 3 as one of them.
    ASSERT_EQ(7u, hal::zoningRestrictedSepProducts.size());
    DeviceBase* ctrl = root.addChild(make("C", api.CtrlAttrNameType));
    DeviceBase* enclosure = ctrl->addChild(make("E", api.EnclosureAttrNameType));
    DeviceBase* sep = enclosure->addChild(make<hal::FlashDevice::SEP>("S", api.SEPAttrNameType));
    // Zoning is enabled on C, the SEP's host, and the SEP check reads it from there.
    api.set("C", api.CtrlAttrZoningEnabled, api.CtrlAttrZoningEnabledTrue);

    std::string reason;
    api.set("S", api.SEPAttrProduct, "Other Shelf");
    // A product outside the restricted list passes even with zoning on.
    EXPECT_TRUE(sep->checkSepZoning(reason));

    api.set("S", api.SEPAttrProduct, hal::zoningRestrictedSepProducts[3]);
    EXPECT_FALSE(sep->checkSepZoning(reason));
    // A restricted product under a zoning host fails, and the reason is the host's zoning value
    // rather than the product.
    EXPECT_EQ(api.CtrlAttrZoningEnabledTrue, reason);
    api.set("C", api.CtrlAttrZoningEnabled, api.CtrlAttrZoningEnabledFalse);
    // With zoning turned off on the host, the same restricted product passes.
    EXPECT_TRUE(sep->isSepZoningOk());

    // A non-SEP node passes with UNKNOWN DEVICE, while the root with no interface fails.
    EXPECT_TRUE(ctrl->checkSepZoning(reason));
    EXPECT_EQ("UNKNOWN DEVICE", reason);
    EXPECT_FALSE(root.isSepZoningOk());
}

TEST_F(StatusFixture, MakerBranding)
{
    struct Case {
        const std::string* interface;
        std::string vendor;
        bool branded;
    };
    // A plain SAS drive counts as branded only with the matching vendor value, and an SS SAS drive
    // from another vendor does not; SATA and NVMe drives count as branded whatever the vendor.
    const Case cases[] = {
        {&api.PhysicalDriveAttrInterfaceValueSAS, api.PhysicalDriveAttrVendorValueXQ, true},
        {&api.PhysicalDriveAttrInterfaceValueSSSAS, "OTHERCO", false},
        {&api.PhysicalDriveAttrInterfaceValueSATA, "OTHERCO", true},
        {&api.PhysicalDriveAttrInterfaceValueNVME, "OTHERCO", true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DeviceBase> drive(make<hal::FlashDevice::Disk>("D", api.PhysicalDriveAttrNameType));
        api.set("D", api.PhysicalDriveAttrInterface, *c.interface);
        api.set("D", api.PhysicalDriveAttrVendor, c.vendor);
        EXPECT_EQ(c.branded, drive->isMakerBranded()) << *c.interface << " " << c.vendor;
    }
    std::unique_ptr<DeviceBase> enclosure(make("E", api.EnclosureAttrNameType));
    // An enclosure counts as branded without any vendor attribute; the root with no interface does
    // not.
    EXPECT_TRUE(enclosure->isMakerBranded());
    EXPECT_FALSE(root.isMakerBranded());
}
