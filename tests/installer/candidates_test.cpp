/*
 * Tests the installer's candidate step against a scripted storage machine. It checks which
 * discovered devices the package supports, which of them become flash candidates and with which
 * flash kind, and what is written to the host, the engineering log and the console. Before each
 * check, the Candidates fixture installs a StorageApiDouble as the storage interface object,
 * writes the component description, parses options, reads the description and discovers devices.
 * It then records how much host and engineering output already exists, so only the candidate
 * step's text is compared. Tests call identifyCandidates, or its stages applySupportFilters and
 * resolveFlashKinds, and inspect device sets, flash kinds, the oldest device and the installer
 * state; the last test reads the same results through the loaded component's GetProperty.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/installer/ComponentExports.h"
#include "os_common/installer/ComponentMain.h"
#include "os_common/installer/DeviceBlock.h"
#include "os_common/installer/StorageInterfaceObject.h"
#include "platform/environment.h"
#include "platform/testing.h"
#include "startup_fixture.h"
#include "support/storage_api_double.h"

using installertest::exitOf;
using installertest::writeFile;
using testing::HasSubstr;
using testing::Not;

namespace {

// The component description of a package at version 1.00 that lists the SAS
// drive EG0600, the SATA drive MB1000, the controller 103C3A21, the enclosure
// processor "XQ Encl" and the first enclosure product that zoning restricts.
std::string componentFile(const std::string& category)
{
    // The category key is the only part that varies. StatusFiltersByCategoryAndOption passes
    // 2900214 to get the host-device checks, and every other test uses the default 2900213.
    return "<component><filename>ZK100234.xml</filename><version value=\"1.00\"/><category key=\"" + category +
           "\"/><name><name_xlate lang=\"en\">Storage Firmware</name_xlate></name><alt_name><alt_name_xlate "
           "lang=\"en\">Storage</alt_name_xlate></alt_name><sw_keys>"
           "<sw_keys_and><sw_key name=\"EG0600\"><sw_key_expectedpath>firmware:sd:SAS</sw_key_expectedpath>"
           "</sw_key></sw_keys_and>"
           "<sw_keys_and><sw_key name=\"MB1000\"><sw_key_expectedpath>firmware:sd:SATA</sw_key_expectedpath>"
           "</sw_key></sw_keys_and>"
           "<sw_keys_and><sw_key name=\"103C3A21\"><sw_key_expectedpath>ctrl</sw_key_expectedpath></sw_key>"
           "</sw_keys_and>"
           "<sw_keys_and><sw_key name=\"XQ Encl\"><sw_key_expectedpath>sep</sw_key_expectedpath></sw_key>"
           "</sw_keys_and><sw_keys_and><sw_key name=\"" + hal::zoningRestrictedSepProducts.front() +
           "\"><sw_key_expectedpath>sep</sw_key_expectedpath></sw_key></sw_keys_and></sw_keys></component>";
}

// Repeats the sw_keys of componentFile as Model/Type pairs in the same order. It is the reason
// text expected for devices the component does not list, so any change to the keys in
// componentFile has to be repeated here.
std::string supportRequirement()
{
    return "Requires ANY of Model/Type: EG0600/SAS,MB1000/SATA,103C3A21/ctrl,XQ Encl/sep," +
           hal::zoningRestrictedSepProducts.front() + "/sep";
}

// The scripted machine:
//   C0 controller 103C3A21, firmware 1.00
//     S1 enclosure processor "XQ Encl" (a zoning-listed product when asked), firmware 1.00
//     D1 SAS drive EG0600 reporting SPC revision 3, firmware 1.00
//     D3 SAS drive MB2000 (not listed), firmware 1.00
//   H0 host bus adapter (never listed)
//     DS SAS drive EG0600 that can flash immediately, firmware 0.50
//     DN SATA drive MB1000 that can flash neither way, firmware 1.00
void describeMachine(haltest::StorageApiDouble& api, bool zoningListedEnclosure = false)
{
    // C0 and H0 get an empty parent, which puts them directly under the discovery root; the last
    // test finds C0 among the root's children.
    api.add("C0", "", api.CtrlAttrNameType);
    // The first test expects C0 among the supported devices, so this id, set as 3A21103C, matches
    // the package's 103C3A21 key.
    api.set("C0", api.CtrlAttrSubSystemIdHex, "3A21103C");
    api.set("C0", api.CtrlAttrMarketName, "Array Ctrl 8");
    // Market name and slot make up the controller's display name; the last test expects the text
    // to start with "Array Ctrl 8 in Slot 1".
    api.set("C0", api.CtrlAttrSlot, "1");
    api.set("C0", api.CtrlAttrFirmware, "1.00");
    api.add("S1", "C0", api.SEPAttrNameType);
    // With zoningListedEnclosure set, the product becomes the zoning-restricted key from the
    // package, which the host category refuses when C0 has zoning on.
    api.set("S1", api.SEPAttrProduct, zoningListedEnclosure ? hal::zoningRestrictedSepProducts.front() : "XQ Encl");
    api.set("S1", api.SEPAttrFirmware, "1.00");
    // Every drive gets the maker's vendor value and SPC revision 5, so drives differ only through
    // the overrides that follow each call.
    const auto drive = [&api](const std::string& id, const std::string& parent, const std::string& interface,
                              const std::string& model, const std::string& firmware) {
        api.add(id, parent, api.PhysicalDriveAttrNameType);
        api.set(id, api.PhysicalDriveAttrInterface, interface);
        api.set(id, api.PhysicalDriveAttrVendor, api.PhysicalDriveAttrVendorValueXQ);
        api.set(id, api.PhysicalDriveAttrModel, model);
        api.set(id, api.PhysicalDriveAttrFirmware, firmware);
        api.set(id, api.PhysicalDriveAttrSPCRev, "5");
    };
    drive("D1", "C0", api.PhysicalDriveAttrInterfaceValueSAS, "XQ EG0600", "1.00");
    // Set after the lambda so D1 still matches the EG0600 key but is refused by the SPC
    // requirement in the first test; every other drive keeps revision 5.
    api.set("D1", api.PhysicalDriveAttrSPCRev, "3");
    drive("D3", "C0", api.PhysicalDriveAttrInterfaceValueSAS, "XQ MB2000", "1.00");
    api.add("H0", "", api.HbaAttrNameType);
    drive("DS", "H0", api.PhysicalDriveAttrInterfaceValueSAS, "XQ EG0600", "0.50");
    // This buffer-modes value is what the first test sees turn into immediate flashing for DS,
    // whose older firmware also makes it the device behind installer state 1.
    api.set("DS", api.PhysicalDriveAttrFastWrBufModes, "31");
    // The ATA prefix does not stop DN from matching the MB1000 key under SATA: the first test
    // lists DN as supported, yet it ends with FlashKindNone.
    drive("DN", "H0", api.PhysicalDriveAttrInterfaceValueSATA, "ATA MB1000", "1.00");
}

// An installer whose device sets the tests reach.
class CandidateInstaller : public installertest::TestInstaller {
public:
    using TestInstaller::TestInstaller;

    // Exposes the protected supported set, so tests can read it after identifyCandidates or fill
    // it by hand before oldestDevice and installerState.
    hal::DeviceSet& supportedSet() { return supportedDevices_; }
};

// Returns ids in the set's own iteration order; the expected vectors in the tests are sorted by
// id, so they depend on the set iterating that way.
std::vector<std::string> idsOf(const hal::DeviceSet& devices)
{
    std::vector<std::string> ids;
    for (const hal::DeviceBase* device : devices) {
        ids.push_back(device->getId());
    }
    return ids;
}

class Candidates : public installertest::InstallerFixture {
protected:
    void SetUp() override
    {
        InstallerFixture::SetUp();
        // Replaces the base fixture's installer with the subclass; candidateInstaller's
        // static_cast is valid only because of this line.
        installer = std::make_unique<CandidateInstaller>(logger.get());
        // The installer reaches the double through this global. TearDown clears it again before
        // the base fixture's own teardown.
        storageInterfaceObject() = &api;
    }

    void TearDown() override
    {
        storageInterfaceObject() = nullptr;
        InstallerFixture::TearDown();
    }

    // Any test that replaces installer has to put a CandidateInstaller there, or this cast no
    // longer holds.
    CandidateInstaller& candidateInstaller() { return static_cast<CandidateInstaller&>(*installer); }

    // Parses the options, reads the package and discovers the machine.
    void discover(const std::string& category = "2900213", const std::vector<std::string>& args = {})
    {
        // Written under the same filename that the description names inside itself.
        writeFile(u"C:\\ZK100234.xml", componentFile(category));
        parse(args);
        installer->readComponentXml();
        installer->discoverDevices();
        // Lengths taken after discovery, so hostOutput and engineeringOutput return only what
        // later steps add.
        hostAtStart = host().size();
        engineeringAtStart = engineeringLog().size();
    }

    // Searches the whole discovered tree, not just the supported set. An unknown id records a test
    // failure and returns nullptr.
    hal::DeviceBase* node(const std::string& id)
    {
        hal::DeviceSet all;
        installer->discoveryRoot().rootDevice.collectSubtree(all);
        for (hal::DeviceBase* device : all) {
            if (device->getId() == id) {
                return device;
            }
        }
        ADD_FAILURE() << "no device " << id;
        return nullptr;
    }

    // Only FlashDeviceBase carries flashKind, hence the cast from the tree's DeviceBase.
    int32_t flashKindOf(const std::string& id) { return dynamic_cast<hal::FlashDeviceBase*>(node(id))->flashKind; }
    std::string name(const std::string& id) { return node(id)->getDisplayName(); }
    // What the candidate step printed to the host and to the engineering log.
    std::string hostOutput() const { return host().substr(hostAtStart); }
    std::string engineeringOutput() const { return engineeringLog().substr(engineeringAtStart); }

    // A member of the fixture, so when a test calls TearDown and SetUp inside its body, this
    // object is left in place.
    haltest::StorageApiDouble api;
    size_t hostAtStart = 0;
    size_t engineeringAtStart = 0;
};

} // namespace

// The block lists D1 before D2 although they were passed in the other order, so it orders its
// devices rather than keeping the argument order. The device bound to no api shows an empty name,
// and an empty list gives an empty string.
TEST(DeviceBlock, HeaderDevicesAndReason)
{
    haltest::StorageApiDouble api;
    api.add("D1", "", api.EnclosureAttrNameType);
    api.set("D1", api.EnclosureAttrProduct, "Box");
    hal::FlashDeviceBase enclosure("D1", &api);
    hal::FlashDeviceBase unbound("D2", nullptr);
    EXPECT_EQ(Ostrel::formatDeviceBlock({}, "Header", "Reason"), "");
    EXPECT_EQ(Ostrel::formatDeviceBlock({&unbound, &enclosure}, "Header", "Why"),
              "Header\n * Enclosure Box\n * \nReason:\nWhy\n");
}

TEST_F(Candidates, SupportedDevicesCandidatesReportsAndSummary)
{
    describeMachine(api);
    api.set("D3", api.PhysicalDriveAttrStatus, "FAILED");
    discover();
    // Three candidates remain, but the call returns 2, the same number as the skipped count below:
    // D1 refused by SPC and DN without a flash kind.
    EXPECT_EQ(installer->identifyCandidates(), 2);

    // The supported set keeps D1 and DN even though neither becomes a candidate; only C0, DS and
    // S1 pass the SPC check and flash-kind resolution.
    EXPECT_EQ(idsOf(candidateInstaller().supportedSet()), (std::vector<std::string>{"C0", "D1", "DN", "DS", "S1"}));
    EXPECT_EQ(idsOf(installer->candidates()), (std::vector<std::string>{"C0", "DS", "S1"}));
    // The devices on the controller resolve to deferred flashing, DS under H0 to immediate, and DN
    // to none.
    EXPECT_EQ(flashKindOf("C0"), hal::FlashKindDeferred);
    EXPECT_EQ(flashKindOf("S1"), hal::FlashKindDeferred);
    EXPECT_EQ(flashKindOf("DS"), hal::FlashKindImmediate);
    EXPECT_EQ(flashKindOf("DN"), hal::FlashKindNone);
    EXPECT_EQ(logger->getCount(ComponentLogger::countSkippedByComponent), 2);

    // The unsupported drive with a bad status appears in the first block only;
    // the root of the tree has no name.
    const std::string refusedBySpec = "The following 1 device(s) will not be updated\n * " + name("D1") +
                                      "\nReason:\nDisk devices must have SPC-2, SPC-3, or SPC-4\n\n";
    const std::string noKind = "Device " + name("DN") +
                               " will not be updated because it does not support deferred or immediate flashing "
                               "online\n";
    // The oldest device is C0 at 1.00 even though DS runs 0.50, because a controller wins over the
    // other categories (see OldestDeviceByCategory). DS being older than the 1.00 image gives
    // installer state 1.
    const std::string summary = "Any Supported?:        yes\nComponent Version:     1.00\nOldest Device:         " +
                                name("C0") +
                                " (1.00)\nImage Version:         1.00\nInstaller State:       1\n";
    // The engineering log gets every block in order: unsupported (the nameless root first, then D3
    // and H0), the SPC refusal, the supported list, then the flash-kind notice. The host gets only
    // the refusal, the notice and the summary.
    EXPECT_EQ(engineeringOutput(), "The following devices are not supported by this component\n * \n * " + name("D3") +
                                       "\n * " + name("H0") + "\nReason:\n" + supportRequirement() + "\n\n" +
                                       refusedBySpec + "The following 4 devices are supported\n * " + name("C0") +
                                       "\n * " + name("DN") + "\n * " + name("DS") + "\n * " + name("S1") +
                                       "\nReason:\nMeet all requirements\n\n" + noKind);
    EXPECT_EQ(hostOutput(), refusedBySpec + noKind + summary);
    // Neither the SPC refusal nor the flash-kind notice reaches the console here, unlike the
    // status and zoning refusals in the next test.
    EXPECT_EQ(console(), "Storage Firmware (1.00), searching...\n");
}

TEST_F(Candidates, StatusFiltersByCategoryAndOption)
{
    struct Case {
        const char* what;
        std::string category;
        std::vector<std::string> args;
        std::vector<std::string> candidates;
        std::string consoleBlock;
    };
    const std::string status = "Requires device and all attached and associated devices to have \"OK\" status";
    const std::string zoning = "SEP Flash in Zoned environment is not allowed";
    const Case cases[] = {
        // A bad drive is refused by the status filter.
        {"status", "2900213", {}, {"C0", "S1"}, "The following 1 device(s) will not be updated\n * DS\nReason:\n" + status},
        {"status ignored", "2900213", {"/force-ignore-bad-dev-status"}, {"C0", "DS", "S1"}, ""},
        // A host-device component checks the hosts instead, and the zoning.
        {"host", "2900214", {}, {"C0", "DS"},
         "The following 1 device(s) will not be updated\n * S1\nReason:\n" + zoning},
        {"host, status ignored", "2900214", {"/force-ignore-bad-dev-status"}, {"C0", "DS"},
         "The following 1 device(s) will not be updated\n * S1\nReason:\n" + zoning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each case a fresh logger, installer and output snapshot, while api, being a
        // member, stays the same object throughout.
        TearDown();
        SetUp();
        // The enclosure reports the zoning-restricted product and C0 has zoning on; the host
        // category refuses S1 for this whether or not the status option is given.
        describeMachine(api, true);
        api.set("C0", api.CtrlAttrZoningEnabled, api.CtrlAttrZoningEnabledTrue);
        // The failed status on DS matters only for category 2900213. Under 2900214, DS stays a
        // candidate with or without the option.
        api.set("DS", api.PhysicalDriveAttrStatus, "FAILED");
        discover(c.category, c.args);
        installer->identifyCandidates();
        EXPECT_EQ(idsOf(installer->candidates()), c.candidates);
        std::string block = c.consoleBlock;
        // The cases are written with bare ids; display names exist only after discovery, so they
        // are swapped in here.
        for (const std::string id : {"DS", "S1"}) {
            block = replaceAll(block, " * " + id + "\n", " * " + name(id) + "\n");
        }
        // A non-empty block is followed by a blank line on the console; an empty one adds nothing
        // after the searching line.
        const std::string expected = block.empty() ? "" : block + "\n\n";
        EXPECT_EQ(console(), "Storage Firmware (1.00), searching...\n" + expected);
    }
}

TEST_F(Candidates, RestrictionDescriptionPrecedesItsBlock)
{
    // The restriction matches devices whose type is the controller type. Its description appears
    // once before the block and again as that block's reason.
    writeFile(u"C:\\TASK.xml",
              "<task><installation><install><install_caps online=\"yes\"/></install></installation><dependencies>"
              "<description>Controllers are updated by another package</description><restrictions><expr-recursive "
              "operator=\"eq\" lhs=\"device:AttrType\" rhs=\"attr:CtrlAttrNameType\"/></restrictions></dependencies>"
              "</task>");
    describeMachine(api);
    installer->readTaskXml();
    discover();
    installer->identifyCandidates();
    // The controller takes its subtree with it; the drive refused for its
    // SPC revision is reported under both.
    EXPECT_EQ(idsOf(installer->candidates()), (std::vector<std::string>{"DS"}));
    // D1 is listed in the restriction block and again in the SPC block that follows, so the check
    // stops at the second block's device line.
    EXPECT_THAT(hostOutput(),
                testing::StartsWith("Controllers are updated by another package\n"
                                    "The following 3 device(s) will not be updated\n * " +
                                    name("C0") + "\n * " + name("D1") + "\n * " + name("S1") +
                                    "\nReason:\nControllers are updated by another package\n\n"
                                    "The following 1 device(s) will not be updated\n * " +
                                    name("D1") + "\n"));
}

TEST_F(Candidates, MalformedRestrictionEndsTheStep)
{
    // This AND expression holds a single operand, which the parser rejects as a missing operand.
    writeFile(u"C:\\TASK.xml", "<task><installation><install><install_caps online=\"yes\"/></install></installation>"
                                "<dependencies><restrictions><expr operator=\"AND\"><expr operator=\"eq\" lhs=\"a\" "
                                "rhs=\"a\"/></expr></restrictions></dependencies></task>");
    describeMachine(api);
    installer->readTaskXml();
    discover();
    // exitOf runs the call and returns the exit status and details text the installer produced.
    const auto [status, text] = exitOf([&] { installer->identifyCandidates(); });
    EXPECT_EQ(status, 106);
    EXPECT_THAT(text, testing::StartsWith("malformed XML expression tag detected\n\t"
                                          "Unexpected/missing expression operand at "));
    // The details join the parser's message and the step's own context with newline-tab
    // separators.
    EXPECT_THAT(text, testing::EndsWith("\n\texception while identifying flash candidates"));
}

TEST_F(Candidates, NothingSupported)
{
    // An HBA alone, which the component never lists: nothing is supported, the oldest device reads
    // n/a, the state is 0 and nothing is skipped.
    api.add("H0", "", api.HbaAttrNameType);
    discover();
    EXPECT_EQ(installer->identifyCandidates(), 0);
    EXPECT_TRUE(installer->candidates().empty());
    EXPECT_EQ(hostOutput(), "Any Supported?:        no\nComponent Version:     1.00\nOldest Device:         n/a (n/a)\n"
                            "Image Version:         1.00\nInstaller State:       0\n");
    EXPECT_EQ(logger->getCount(ComponentLogger::countSkippedByComponent), 0);
    // Seven tabs are the fixed prefix of candidateText; the last test shows entries appended after
    // it.
    EXPECT_EQ(installer->candidateText(), "\t\t\t\t\t\t\t");
}

TEST_F(Candidates, FlashKindsAlreadyChosen)
{
    describeMachine(api);
    discover();
    // Chosen earlier (by a restriction): kept when supported, else dropped.
    dynamic_cast<hal::FlashDeviceBase*>(node("C0"))->flashKind = hal::FlashKindImmediate;
    dynamic_cast<hal::FlashDeviceBase*>(node("DS"))->flashKind = hal::FlashKindImmediate;
    // Calling the two stages directly skips identifyCandidates, so resolveFlashKinds sees the
    // kinds preset just above.
    installer->applySupportFilters();
    installer->resolveFlashKinds();
    // C0's preset immediate kind is not supported, so C0 is dropped. DS keeps its kind, and S1
    // resolves as usual.
    EXPECT_EQ(idsOf(installer->candidates()), (std::vector<std::string>{"DS", "S1"}));
    EXPECT_THAT(engineeringOutput(),
                HasSubstr("Device C0 will not be updated because it does not support deferred or immediate "
                          "flashing\n"));
    // A refusal for a preset kind goes to the engineering log only, without the word online,
    // unlike DN's notice in the first test.
    EXPECT_THAT(hostOutput(), Not(HasSubstr("Device C0 ")));
}

TEST_F(Candidates, OldestDeviceByCategory)
{
    describeMachine(api);
    // A second controller with nothing but its type, added so two controllers can be compared.
    api.add("C5", "", api.CtrlAttrNameType);
    discover();
    struct Case {
        std::vector<std::string> supported;
        std::map<std::string, std::string> firmware;
        std::string oldest;
    };
    // 2.10 against 2.9 picks C5, so versions compare part by part as numbers (9 < 10), and 2.0
    // ties with 2.00. For the maker's drives, A1 counts as newer than 9.
    const Case cases[] = {
        {{}, {}, ""},
        // A controller wins over older devices of the other categories.
        {{"C0", "S1", "DS"}, {{"C0", "9.0"}, {"S1", "0.1"}, {"DS", "0.1"}}, "C0"},
        {{"C0", "C5"}, {{"C0", "2.10"}, {"C5", "2.9"}}, "C5"},
        // Equal versions: the first in id order stays.
        {{"C0", "C5"}, {{"C0", "2.0"}, {"C5", "2.00"}}, "C0"},
        // Other devices before the maker's drives.
        {{"S1", "DS"}, {{"S1", "5"}, {"DS", "1"}}, "S1"},
        // The maker's drives compare letters as parts: A1 is newer than 9.
        {{"D1", "DS"}, {{"D1", "A1"}, {"DS", "9"}}, "DS"},
    };
    for (const Case& c : cases) {
        // The set is filled by hand for each case, bypassing the filters, so oldestDevice sees
        // exactly these devices.
        candidateInstaller().supportedSet().clear();
        for (const std::string& id : c.supported) {
            candidateInstaller().supportedSet().insert(node(id));
            const auto firmware = c.firmware.at(id);
            // The firmware attribute depends on the device kind, chosen from the id's first
            // letter: C for controller, S for enclosure processor, anything else for a drive.
            api.set(id, id[0] == 'C' ? api.CtrlAttrFirmware
                        : id[0] == 'S' ? api.SEPAttrFirmware
                                       : api.PhysicalDriveAttrFirmware,
                    firmware);
        }
        hal::DeviceBase* oldest = installer->oldestDevice();
        EXPECT_EQ(oldest != nullptr ? oldest->getId() : "", c.oldest);
    }
}

TEST_F(Candidates, InstallerStateComparesWithTheImages)
{
    describeMachine(api);
    discover();
    struct Case {
        std::map<std::string, std::string> firmware;
        int32_t state;
    };
    // Against the 1.00 image: no devices gives 0; any older device gives 1 (DS 0.50 beside a newer
    // S1); equal and newer with none older gives 2; all newer gives 3.
    const Case cases[] = {
        {{}, 0},
        {{{"C0", "1.00"}, {"DS", "0.50"}, {"S1", "2.00"}}, 1},
        {{{"C0", "1.00"}, {"S1", "2.00"}}, 2},
        {{{"C0", "2.00"}, {"S1", "1.10"}}, 3},
        // The maker's drive revision A1 reads as newer than 1.00.
        {{{"DS", "A1"}}, 3},
    };
    for (const Case& c : cases) {
        candidateInstaller().supportedSet().clear();
        for (const auto& [id, firmware] : c.firmware) {
            candidateInstaller().supportedSet().insert(node(id));
            api.set(id, id[0] == 'C' ? api.CtrlAttrFirmware
                        : id[0] == 'S' ? api.SEPAttrFirmware
                                       : api.PhysicalDriveAttrFirmware,
                    firmware);
        }
        // Streaming the map size tells apart the failing case.
        EXPECT_EQ(installer->installerState(), c.state) << c.firmware.size();
    }
}

// The host's property queries once the candidate step has run inside the
// loaded component.
TEST(CandidateProperties, CandidateTextAndInstallState)
{
    // A reset machine and the host's command line let DllMain's start-up find the component as the
    // host would load it.
    plat::test::resetMachine();
    plat::test::setCommandLine(u"C:\\Kestrum\\kestrum_host.exe");
    writeFile(u"C:\\ZK100234.xml", componentFile("2900213"));
    auto* api = new haltest::StorageApiDouble;
    describeMachine(*api);
    // The loaded component reaches the double only through this global, just as the fixture tests
    // do.
    storageInterfaceObject() = api;
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    Ostrel::Installer& installer = getComponentMain()->GetInstaller();
    // Called on the component's own installer, so the property queries below read its results.
    installer.identifyCandidates();

    // Controllers and enclosure processors only, each with its firmware.
    std::string expected = "\t\t\t\t\t\t\t";
    // Builds the expected text from the discovered tree: C0 and its S1 child, each as display
    // name, firmware 1.00 and four tabs. No drives appear.
    for (hal::DeviceBase* device : installer.discoveryRoot().rootDevice.getChildren()) {
        if (device->getId() == "C0") {
            expected += device->getDisplayName() + ": 1.00\t\t\t\t";
            for (hal::DeviceBase* child : device->getChildren()) {
                if (child->getId() == "S1") {
                    expected += child->getDisplayName() + ": 1.00\t\t\t\t";
                }
            }
        }
    }
    EXPECT_THAT(expected, testing::StartsWith("\t\t\t\t\t\t\tArray Ctrl 8 in Slot 1: 1.00\t\t\t\tSEP XQ Encl"));
    EXPECT_EQ(installer.candidateText(), expected);
    WCHAR text[512] = {};
    void* language = const_cast<char16_t*>(u"en");
    // Query 3 fills text with the same string as candidateText; widening each char of expected
    // makes the two comparable.
    EXPECT_EQ(GetProperty(3, text, 512, language), 1);
    EXPECT_EQ(std::u16string(text), std::u16string(expected.begin(), expected.end()));

    // Installer state 1 (DS older), 2 (all equal), 3 (all newer) as the host's install states.
    struct Case {
        std::string driveFirmware;
        std::string hostFirmware;
        uint32_t state;
    };
    // Host firmware is C0's and S1's. Installer state 1 (drives 0.50 older) reads back as host
    // state 2, state 2 (all 1.00) as 1, and state 3 as 3. Each query sees the firmware just set
    // without identifyCandidates being run again.
    const Case cases[] = {{"0.50", "1.00", 2}, {"1.00", "1.00", 1}, {"2.00", "1.10", 3}};
    for (const Case& c : cases) {
        for (const char* id : {"D1", "DN", "DS"}) {
            api->set(id, api->PhysicalDriveAttrFirmware, c.driveFirmware);
        }
        api->set("C0", api->CtrlAttrFirmware, c.hostFirmware);
        api->set("S1", api->SEPAttrFirmware, c.hostFirmware);
        InstallStatus record = {};
        EXPECT_EQ(GetProperty(5, &record, sizeof record, language), 1);
        EXPECT_EQ(record.state, c.state) << c.driveFirmware;
    }
    // After the step found supported devices, the details must not report that there were none.
    EXPECT_EQ(getComponentMain()->GetDetails().find("No supported devices"), std::string::npos);
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
}
