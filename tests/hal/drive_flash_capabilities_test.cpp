/*
 * Tests which firmware flash kinds and write-buffer download modes controllers, enclosure
 * processors and drives offer. Each test builds a small tree of real flash classes under a root
 * with no interface and stores attributes in the scripted interface. It then reads
 * supportsFlashKind, supportsDirectFlash, the interface and media codes and the write-buffer mode
 * lists. A drive's answers depend on its own attributes and also on those of its host controller
 * and its associated ports. The last test checks firmware revisions through scripted IDENTIFY and
 * INQUIRY data while a virtual clock measures the waits between attempts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "os_common/hal/flashDevice.h"
#include "platform/clock.h"
#include "platform/testing.h"
#include "support/storage_api_double.h"

using hal::DeviceBase;
using hal::FlashDevice;
using hal::WriteBufferModeEntry;
using haltest::StorageApiDouble;

namespace {

// Keeps only the mode byte of each entry, so the tests can compare candidate order without the
// flags.
std::vector<uint8_t> modesOf(const std::vector<WriteBufferModeEntry>& entries)
{
    std::vector<uint8_t> modes;
    for (const auto& e : entries) {
        modes.push_back(e.mode);
    }
    return modes;
}

// root -> array controller "C" (direct flash allowed) -> drive "D";
// root -> generic host bus adapter "H".
struct DriveFixture : testing::Test {
    StorageApiDouble api;
    // Root with no interface; the destructor's deleteTree frees every node linked below it.
    hal::FlashDeviceBase root{"", nullptr};
    FlashDevice::Ctrl* ctrl = nullptr;
    // Also a Ctrl node, but registered with the host bus adapter type, which changes its
    // direct-flash answers.
    FlashDevice::Ctrl* hba = nullptr;

    DriveFixture()
    {
        api.add("C", "", api.CtrlAttrNameType);
        ctrl = static_cast<FlashDevice::Ctrl*>(root.addChild(new FlashDevice::Ctrl("C", &api)));
        api.add("H", "", api.HbaAttrNameType);
        hba = static_cast<FlashDevice::Ctrl*>(root.addChild(new FlashDevice::Ctrl("H", &api)));
    }
    ~DriveFixture() override { root.deleteTree(); }

    // Registers the drive at top level in the interface, stores its interface value and links a
    // Disk under the given node; the type defaults to physical drive.
    FlashDevice::Disk* drive(const std::string& id, DeviceBase* under, const std::string& interface,
                             const std::string* type = nullptr)
    {
        api.add(id, "", type ? *type : api.PhysicalDriveAttrNameType);
        api.set(id, api.PhysicalDriveAttrInterface, interface);
        return static_cast<FlashDevice::Disk*>(under->addChild(new FlashDevice::Disk(id, &api)));
    }
};

}  // namespace

TEST_F(DriveFixture, FlashKindsOfEachClass)
{
    api.add("S", "", api.SEPAttrNameType);
    auto* sep = static_cast<hal::FlashDeviceBase*>(ctrl->addChild(new FlashDevice::SEP("S", &api)));
    api.add("E", "", api.EnclosureAttrNameType);
    auto* enclosure = static_cast<hal::FlashDeviceBase*>(ctrl->addChild(new hal::FlashDeviceBase("E", &api)));
    // A controller node with no interface, never linked to the tree.
    FlashDevice::Ctrl unbound("U", nullptr);

    // Controllers, adapters and SEPs start at kind 2 with an empty log and support kind 1 only.
    for (hal::FlashDeviceBase* node : {static_cast<hal::FlashDeviceBase*>(ctrl), static_cast<hal::FlashDeviceBase*>(hba), sep}) {
        EXPECT_EQ(2, node->flashKind);
        EXPECT_TRUE(node->flashLog.empty());
        EXPECT_FALSE(node->supportsFlashKind(0)) << node->getId();
        EXPECT_TRUE(node->supportsFlashKind(1)) << node->getId();
        EXPECT_FALSE(node->supportsFlashKind(2)) << node->getId();
    }
    // A plain FlashDeviceBase node and a node with no interface support no kind.
    EXPECT_FALSE(enclosure->supportsFlashKind(1));
    EXPECT_FALSE(unbound.supportsFlashKind(1));

    // Unsupported kind 0 without force is refused and kind 2 kept.
    EXPECT_FALSE(ctrl->setFlashKind(0, false));
    EXPECT_EQ(2, ctrl->flashKind);
    // Forcing sets kind 0 even though it is unsupported, yet the call still returns false.
    EXPECT_FALSE(ctrl->setFlashKind(0, true));
    EXPECT_EQ(0, ctrl->flashKind);
    // A supported kind is taken and returns true.
    EXPECT_TRUE(ctrl->setFlashKind(1, false));
    EXPECT_EQ(1, ctrl->flashKind);
}

TEST_F(DriveFixture, ControllerDirectFlashRules)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const std::string*, std::string>> attributes;
        bool immediate;
        bool deferred;
    };
    // The immediate column is kind 0 and the deferred column kind 1. Modes of HBA, pending HBA or
    // unknown and the zmr flag rule out both; mixed mode allows both; the flash-direct flag rules
    // out only kind 0.
    const Case cases[] = {
        {"plain", {}, true, true},
        {"mode hba", {{&api.CtrlAttrControllerMode, api.CtrlAttrControllerModeValueHba}}, false, false},
        {"pending hba", {{&api.CtrlAttrPendingControllerMode, api.CtrlAttrPendingControllerModeValueHba}}, false, false},
        {"mode unknown", {{&api.CtrlAttrControllerMode, api.CtrlAttrControllerModeValueUnknown}}, false, false},
        {"mode mixed", {{&api.CtrlAttrControllerMode, api.CtrlAttrControllerModeValueMixed}}, true, true},
        {"flash direct", {{&api.CtrlAttrFlashDirect, "1"}}, false, true},
        {"zmr", {{&api.CtrlAttrZmrMode, api.CtrlAttrZmrModeValueTrue}}, false, false},
    };
    for (const Case& c : cases) {
        // Each case re-adds C before setting its own attributes, so no case is meant to see
        // another case's values.
        api.add("C", "", api.CtrlAttrNameType);
        for (const auto& [identifier, value] : c.attributes) {
            api.set("C", *identifier, value);
        }
        EXPECT_EQ(c.immediate, ctrl->supportsDirectFlash(0)) << c.name;
        EXPECT_EQ(c.deferred, ctrl->supportsDirectFlash(1)) << c.name;
        // Script flash for kind 1 follows the same rule as direct flash for kind 1.
        EXPECT_EQ(c.deferred, ctrl->supportsScriptFlash(1)) << c.name;
        // Kind 2 is never flashed directly, whatever the attributes.
        EXPECT_FALSE(ctrl->supportsDirectFlash(2)) << c.name;
    }
    // The adapter-typed Ctrl node never offers direct flash, whichever kind is asked for.
    EXPECT_FALSE(hba->supportsDirectFlash(0));
    EXPECT_FALSE(hba->supportsDirectFlash(1));
}

TEST_F(DriveFixture, InterfaceAndMediaCodes)
{
    struct Case {
        std::string interface;
        uint32_t interfaceCode;
        uint32_t mediaCode;
    };
    // Interface codes: SAS 0x02, SATA 0x04, NVMe 0x08, unknown 0x01. Media codes: 0x20 for the SS
    // variants and NVMe, 0x40 for plain SAS and SATA, 0x10 unknown.
    const Case cases[] = {
        {api.PhysicalDriveAttrInterfaceValueSAS, 0x02, 0x40},   {api.PhysicalDriveAttrInterfaceValueSSSAS, 0x02, 0x20},
        {api.PhysicalDriveAttrInterfaceValueSATA, 0x04, 0x40},  {api.PhysicalDriveAttrInterfaceValueSSSATA, 0x04, 0x20},
        {api.PhysicalDriveAttrInterfaceValueNVME, 0x08, 0x20},  {"", 0x01, 0x10},
    };
    FlashDevice::Disk* d = drive("D", ctrl, "");
    for (const Case& c : cases) {
        api.set("D", api.PhysicalDriveAttrInterface, c.interface);
        EXPECT_EQ(c.interfaceCode, d->getInterfaceCode()) << c.interface;
        EXPECT_EQ(c.mediaCode, d->getMediaCode()) << c.interface;
        // In these cases a mask matches only when all its bits are among the drive's codes. A mask
        // of 0 matches every drive, and 0x06 needs both SAS and SATA bits, so it matches none.
        EXPECT_TRUE(d->matches(0));
        EXPECT_TRUE(d->matches(c.interfaceCode | c.mediaCode));
        EXPECT_FALSE(d->matches(0x06));
        // 0x22 is the SS SAS pair 0x02|0x20; a plain SAS drive gives 0x42 and lacks 0x20.
        EXPECT_EQ(c.interface == api.PhysicalDriveAttrInterfaceValueSSSAS, d->matches(0x22)) << c.interface;
    }
}

TEST_F(DriveFixture, CandidateOrderByInterface)
{
    struct Case {
        std::string interface;
        uint32_t mask;
        std::vector<uint8_t> modes;
    };
    // SAS lists 0x0E first, while SATA and an unknown interface start with 0x05. 0x1F differs from
    // 0x1B only in bit 0x04, which adds 0x0D for SAS. NVMe yields only 0x0E and 0x05, and the SAS
    // mask 0x06 yields nothing.
    const Case cases[] = {
        {api.PhysicalDriveAttrInterfaceValueSAS, 0x1B, {0x0E, 0x07, 0x05}},
        {api.PhysicalDriveAttrInterfaceValueSAS, 0x1F, {0x0E, 0x0D, 0x07, 0x05}},
        {api.PhysicalDriveAttrInterfaceValueSATA, 0x1B, {0x05, 0x0E, 0x07}},
        {api.PhysicalDriveAttrInterfaceValueSSSATA, 0x05, {0x0E}},
        {api.PhysicalDriveAttrInterfaceValueNVME, 0x1F, {0x0E, 0x05}},
        {"", 0x1F, {0x05, 0x0E, 0x07}},
        {api.PhysicalDriveAttrInterfaceValueSAS, 0x06, {}},
    };
    // A drive outside the product line, immediate kind, drive revision 5: the
    // activation selection keeps every candidate.
    FlashDevice::Disk* d = drive("D", hba, "", &api.NonKorvexDriveAttrNameType);
    api.set("D", api.PhysicalDriveAttrSPCRev, "5");
    for (const Case& c : cases) {
        api.set("D", api.PhysicalDriveAttrInterface, c.interface);
        api.set("D", api.PhysicalDriveAttrFastWrBufModes, std::to_string(c.mask));
        // The list starts with a dummy entry, so an empty result shows that collect replaces the
        // list instead of appending to it.
        std::vector<WriteBufferModeEntry> entries = {{9, 9, 9}};
        // The return value is true exactly when at least one mode was collected.
        EXPECT_EQ(!c.modes.empty(), d->collectWriteBufferModes(0, entries)) << c.interface;
        EXPECT_EQ(c.modes, modesOf(entries)) << c.interface << " mask " << c.mask;
        for (const auto& e : entries) {
            // Kind 0 entries carry selection flag 0 and no mode-specific bits.
            EXPECT_EQ(0u, e.selectionFlag);
            EXPECT_EQ(0, e.modeSpecificBits);
        }
    }
}

TEST_F(DriveFixture, ImmediateKindOfAPlainDriveBehindADirectFlashController)
{
    FlashDevice::Disk* d = drive("D", ctrl, api.PhysicalDriveAttrInterfaceValueSAS);
    // Supported mask 16 is bit 0x10, which this drive turns into mode 0x05.
    api.set("D", api.PhysicalDriveAttrSuppWrBufModes, "16");
    api.set("D", api.PhysicalDriveAttrSPCRev, "5");
    // The controller has no blocking attributes, so direct flash is allowed and the supported mask
    // applies.
    ASSERT_TRUE(d->supportsDirectFlash(0));
    // Either immediate flag other than "1": no modes at all.
    for (const auto& [driveFlag, ctrlFlag] : {std::pair<const char*, const char*>{"1", "0"}, {"0", "1"}, {"", ""}}) {
        api.set("D", api.PhysicalDriveAttrImmediate, driveFlag);
        api.set("C", api.CtrlAttrImmediate, ctrlFlag);
        EXPECT_EQ(0u, d->countWriteBufferModes(0)) << driveFlag << ctrlFlag;
        EXPECT_FALSE(d->supportsFlashKind(0));
    }
    api.set("D", api.PhysicalDriveAttrImmediate, "1");
    api.set("C", api.CtrlAttrImmediate, "1");
    EXPECT_TRUE(d->supportsFlashKind(0));
    std::vector<WriteBufferModeEntry> entries;
    d->collectWriteBufferModes(0, entries);
    // Only when both immediate flags are "1" does the supported mask give its one entry: mode
    // 0x05, flag 0.
    EXPECT_EQ((std::vector<WriteBufferModeEntry>{{0, 0x05, 0}}), entries);

    // Without direct flash the fast mask applies unless TFWDL is "1".
    api.set("C", api.CtrlAttrZmrMode, api.CtrlAttrZmrModeValueTrue);
    // The zmr flag stops direct flash on the controller, so the fast mask applies instead, and it
    // is unset here.
    EXPECT_EQ(0u, d->countWriteBufferModes(0));
    api.set("D", api.PhysicalDriveAttrTFWDL, "1");
    // With TFWDL "1", the one supported mode comes back even without direct flash.
    EXPECT_EQ(1u, d->countWriteBufferModes(0));
    // A plain drive without a controller node as host gets nothing.
    FlashDevice::Disk* hostless = drive("D2", &root, api.PhysicalDriveAttrInterfaceValueSAS);
    api.set("D2", api.PhysicalDriveAttrFastWrBufModes, "31");
    EXPECT_EQ(0u, hostless->countWriteBufferModes(0));
    // Behind a host bus adapter node the fast mask applies.
    FlashDevice::Disk* underHba = drive("D3", hba, api.PhysicalDriveAttrInterfaceValueSAS);
    api.set("D3", api.PhysicalDriveAttrFastWrBufModes, "31");
    std::vector<WriteBufferModeEntry> hbaEntries;
    underHba->collectWriteBufferModes(0, hbaEntries);
    // Behind the adapter, mask 31 gives only 0x0E and 0x0D here; the candidate test got four modes
    // from the same mask with revision 5 set.
    EXPECT_EQ((std::vector<uint8_t>{0x0E, 0x0D}), modesOf(hbaEntries));
}

TEST_F(DriveFixture, ImmediateKindOfAnNvmeDriveTakesItsSupportedModes)
{
    // No download page (fast mask 0, no TFWDL) and the supported modes the
    // interface gives a drive that is neither SAS nor SATA: an NVMe drive,
    // whose driver commits a download at once, is flashed immediately with
    // them; a SAS drive alike only with its fast modes, so not at all.
    for (const auto& [interface, modes] :
         {std::pair<std::string, std::vector<uint8_t>>{api.PhysicalDriveAttrInterfaceValueNVME, {0x0E, 0x05}},
          {api.PhysicalDriveAttrInterfaceValueSAS, {}}}) {
        const std::string id = "D" + interface;
        FlashDevice::Disk* d = drive(id, hba, interface, &api.NonKorvexDriveAttrNameType);
        api.set(id, api.PhysicalDriveAttrFastWrBufModes, "0");
        // Mask 19 sets bits 0x10, 0x02 and 0x01. The NVMe drive turns them into 0x0E and 0x05.
        api.set(id, api.PhysicalDriveAttrSuppWrBufModes, "19");
        api.set(id, api.PhysicalDriveAttrSPCRev, "6");
        api.set(id, api.PhysicalDriveAttrActivateUcode, "1");
        std::vector<WriteBufferModeEntry> entries;
        EXPECT_EQ(!modes.empty(), d->collectWriteBufferModes(0, entries)) << interface;
        EXPECT_EQ(modes, modesOf(entries)) << interface;
        EXPECT_EQ(!modes.empty(), d->supportsFlashKind(0)) << interface;
    }
}

TEST_F(DriveFixture, ActivationSelectionKeepsModes5And7ByRevision)
{
    struct Case {
        std::string spc;
        std::string activate;
        bool kept;
    };
    // Modes stay with SPC revision 5 whatever the activation, and with 6 when activation is 0 or
    // 1. They are dropped for 6 with activation 2 and for revision 4.
    const Case cases[] = {{"5", "", true}, {"6", "0", true}, {"6", "1", true}, {"6", "2", false}, {"4", "1", false}};
    FlashDevice::Disk* d = drive("D", hba, api.PhysicalDriveAttrInterfaceValueSAS, &api.NonKorvexDriveAttrNameType);
    api.set("D", api.PhysicalDriveAttrFastWrBufModes, "24");  // modes 0x07 and 0x05
    for (const Case& c : cases) {
        api.set("D", api.PhysicalDriveAttrSPCRev, c.spc);
        api.set("D", api.PhysicalDriveAttrActivateUcode, c.activate);
        EXPECT_EQ(c.kept ? 2u : 0u, d->countWriteBufferModes(0)) << c.spc << "/" << c.activate;
    }
    // SATA drives keep them whatever their revision.
    api.set("D", api.PhysicalDriveAttrInterface, api.PhysicalDriveAttrInterfaceValueSATA);
    // The last case left revision 4 set, which drops the modes for SAS, yet the SATA drive still
    // keeps both.
    EXPECT_EQ(2u, d->countWriteBufferModes(0));
}

TEST_F(DriveFixture, UnchosenKindTakesTheDeferredBranchesWithoutTheDirectFlashFallback)
{
    // Behind a direct-flash controller, a drive that activates only after a
    // later event keeps modes 0x07 and 0x05 for kind 1 by the fallback alone.
    FlashDevice::Disk* d = drive("D", ctrl, api.PhysicalDriveAttrInterfaceValueSAS);
    api.set("D", api.PhysicalDriveAttrSuppWrBufModes, "24");  // modes 0x07 and 0x05
    api.set("D", api.PhysicalDriveAttrSPCRev, "6");
    api.set("D", api.PhysicalDriveAttrActivateUcode, "2");
    std::vector<WriteBufferModeEntry> entries;
    // Kind 1 collects 0x07 then 0x05, both with selection flag 0.
    EXPECT_TRUE(d->collectWriteBufferModes(1, entries));
    EXPECT_EQ((std::vector<WriteBufferModeEntry>{{0, 0x07, 0}, {0, 0x05, 0}}), entries);
    ASSERT_EQ(2, d->flashKind);
    // flashKind is still 2, and getWriteBufferModes works from the node's current kind, so it
    // fails and empties the list.
    EXPECT_FALSE(d->getWriteBufferModes(entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(d->supportsFlashKind(2));
}

TEST_F(DriveFixture, DeferredActivationSelection)
{
    FlashDevice::Disk* sas = drive("D", hba, api.PhysicalDriveAttrInterfaceValueSAS);
    api.set("D", api.PhysicalDriveAttrFastWrBufModes, "15");   // 0x01 0x02 0x04 0x08
    api.set("D", api.PhysicalDriveAttrSuppWrBufModes, "16");   // 0x10
    std::vector<WriteBufferModeEntry> entries;
    EXPECT_TRUE(sas->collectWriteBufferModes(1, entries));
    // Of fast mask 15 and supported bit 0x10, kind 1 keeps only 0x0E, with selection flag 1.
    EXPECT_EQ((std::vector<WriteBufferModeEntry>{{1, 0x0E, 0}}), entries);

    api.set("D", api.PhysicalDriveAttrPOA_SUP, "1");
    api.set("D", api.PhysicalDriveAttrHRA_SUP, "1");
    api.set("D", api.PhysicalDriveAttrSPCRev, "6");
    api.set("D", api.PhysicalDriveAttrActivateUcode, "2");
    sas->flashKind = 1;
    EXPECT_TRUE(sas->getWriteBufferModes(entries));
    // With both support flags, revision 6 and activation 2, the list grows to four entries; only
    // 0x0D carries mode-specific bits, 6.
    EXPECT_EQ((std::vector<WriteBufferModeEntry>{{1, 0x0E, 0}, {1, 0x0D, 6}, {1, 0x07, 0}, {1, 0x05, 0}}), entries);
    EXPECT_TRUE(sas->supportsFlashKind(1));

    // A SATA drive keeps no 0x0E in this selection.
    FlashDevice::Disk* sata = drive("S", hba, api.PhysicalDriveAttrInterfaceValueSATA);
    api.set("S", api.PhysicalDriveAttrFastWrBufModes, "3");
    // Fast mask 3 on SATA gives no 0x0E in this selection and nothing else qualifies, so the list
    // ends empty.
    EXPECT_FALSE(sata->collectWriteBufferModes(1, entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(sata->supportsFlashKind(1));
    EXPECT_TRUE(sata->isSataBehindHba());
    EXPECT_FALSE(sas->isSataBehindHba());
}

TEST_F(DriveFixture, DriveDirectFlashFollowsHostTypeAndPorts)
{
    FlashDevice::Disk* d = drive("D", ctrl, api.PhysicalDriveAttrInterfaceValueSAS);
    api.add("P", "", api.PortAttrNameType);
    d->addAssociate(new hal::FlashDeviceBase("P", &api));
    // With no mode or type attributes set on the port or the drive, kind 1 is allowed both
    // directly and by script.
    EXPECT_TRUE(d->supportsDirectFlash(1));
    EXPECT_TRUE(d->supportsScriptFlash(1));

    api.set("P", api.PortAttrMode, api.PortAttrModeValueMixed);
    EXPECT_TRUE(d->supportsDirectFlash(1));
    api.set("D", api.PhysicalDriveAttrType, api.PhysicalDriveAttrTypeValueUnassigned);
    // A mixed port alone still allows direct flash, but an unassigned drive type refuses it.
    EXPECT_FALSE(d->supportsDirectFlash(1));
    api.set("P", api.PortAttrMode, "");
    api.set("P", api.PortAttrPendingMode, api.PortAttrPendingModeValueHba);
    api.set("D", api.PhysicalDriveAttrType, api.PhysicalDriveAttrTypeValueData);
    // A pending HBA mode on the associated port refuses direct flash even for a data drive.
    EXPECT_FALSE(d->supportsDirectFlash(1));
    api.set("P", api.PortAttrPendingMode, "");
    for (const std::string* type : {&api.PhysicalDriveAttrTypeValueHba, &api.PhysicalDriveAttrTypeValuePendingHba,
                                    &api.PhysicalDriveAttrTypeValue4kn}) {
        api.set("D", api.PhysicalDriveAttrType, *type);
        EXPECT_FALSE(d->supportsDirectFlash(1)) << *type;
    }
    FlashDevice::Disk* fourK = drive("K", ctrl, api.PhysicalDriveAttrInterfaceValueSAS, &api.PhysicalDrive4knAttrNameType);
    // A node registered with the 4kn type is refused without any type attribute set.
    EXPECT_FALSE(fourK->supportsDirectFlash(1));
}

TEST_F(DriveFixture, VerifyFirmwareRevision)
{
    plat::test::VirtualClockScope virtualClock;
    FlashDevice::Disk* sata = drive("S", hba, api.PhysicalDriveAttrInterfaceValueSATA);
    // Writes eight characters at byte 46, IDENTIFY words 23 to 26, swapping each byte pair as ATA
    // stores text.
    auto setAtaRevision = [&](const char* eight) {
        std::vector<uint8_t> identify(512, 0);
        for (int i = 0; i < 8; i += 2) {  // ATA byte order
            identify[46 + i] = static_cast<uint8_t>(eight[i + 1]);
            identify[46 + i + 1] = static_cast<uint8_t>(eight[i]);
        }
        api.device("S").identify = identify;
    };
    setAtaRevision("AB12    ");
    // Trailing spaces are ignored, and a match on the first attempt sends one command.
    EXPECT_TRUE(sata->verifyFirmwareRevision("AB12"));
    EXPECT_EQ(1u, api.commands.size());

    setAtaRevision("AB123   ");
    const uint64_t before = GetTickCount64();
    EXPECT_FALSE(sata->verifyFirmwareRevision("AB12"));
    EXPECT_EQ(6u, api.commands.size());
    // A mismatch makes five attempts in all, 1 + 5 = 6 commands, and the virtual clock advances
    // 4000 across the waits between them.
    EXPECT_EQ(4000u, GetTickCount64() - before);

    FlashDevice::Disk* sas = drive("D", ctrl, api.PhysicalDriveAttrInterfaceValueSAS);
    std::vector<uint8_t> inquiry(95, 0);
    // INQUIRY bytes 32 to 35 hold the four-character product revision.
    std::memcpy(&inquiry[32], "HPD5", 4);
    api.device("D").inquiry = inquiry;
    EXPECT_TRUE(sas->verifyFirmwareRevision("HPD5"));
    EXPECT_TRUE(sas->verifyFirmwareRevision("HPD5XYZ"));  // only four characters are compared
    // "HPD" is padded to "HPD " and so differs from the stored "HPD5".
    EXPECT_FALSE(sas->verifyFirmwareRevision("HPD"));
    // A shorter text is compared padded with spaces, as INQUIRY pads it.
    std::memcpy(&inquiry[32], "HP  ", 4);
    api.device("D").inquiry = inquiry;
    EXPECT_TRUE(sas->verifyFirmwareRevision("HP"));

    // A failing command counts as a failed attempt.
    api.failing = {"SCSI_Inquiry"};
    api.commands.clear();
    EXPECT_FALSE(sas->verifyFirmwareRevision("HP"));
    // Every INQUIRY fails, and the check gives up after five attempts.
    EXPECT_EQ(5u, api.commands.size());
}
