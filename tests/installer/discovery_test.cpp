#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/hex_text.h"
#include "support/storage_api_double.h"
#include "os_common/installer/StorageInterfaceObject.h"
#include "os_common/xml/file/ComponentXmlHandler.h"
#include "os_common/xml/file/DiscoveryXmlHandler.h"
#include "os_common/installer/InstallerGlobals.h"
#include "platform/environment.h"
#include "sim/faults.h"
#include "startup_fixture.h"

using installertest::exitOf;
using installertest::readFile;
using installertest::writeFile;
using testing::HasSubstr;

namespace {

const char* const kGolden = R"(<xq_rom_discovery version="2.0.2.0">
	<type value="firmware:sd:SAS" />
	<alt_name value="Drive Firmware" />
	<version value="1.00" />
	<takes_effect value="deferred" />
	<enable_device_select>true</enable_device_select>
	<user_options>
		<user_option name="Use deferred update on selected devices" value="false" />
	</user_options>
	<devices>
		<device id="0">
			<controller_id value="0" />
			<product_id value="103C3A21" />
			<fw_item>
				<type value="SAS" />
				<firmware_id value="" />
				<takes_effect value="deferred" />
				<version value="1.00" />
				<active_version value="1.00" />
				<action value="rewrite" />
				<duration value="12" />
				<shared value="no" />
			</fw_item>
		</device>
		<device id="0-1">
			<controller_id value="0" />
			<product_id value="EG0600" />
			<fw_item>
				<type value="SAS" />
				<firmware_id value="" />
				<takes_effect value="deferred" />
				<version value="1.00" />
				<active_version value="0.50" />
				<action value="upgrade" />
				<duration value="12" />
				<shared value="no" />
			</fw_item>
		</device>
		<device id="0-2">
			<controller_id value="0" />
			<product_id value="MB1000" />
			<fw_item>
				<type value="SAS" />
				<firmware_id value="" />
				<takes_effect value="deferred" />
				<version value="1.00" />
				<active_version value="0.90" />
				<action value="rewrite" />
				<duration value="12" />
				<shared value="no" />
			</fw_item>
		</device>
		<device id="0-3">
			<controller_id value="0" />
			<product_id value="EG0900" />
			<fw_item>
				<type value="SAS" />
				<firmware_id value="" />
				<takes_effect value="immediate" />
				<version value="1.00" />
				<active_version value="2.00" />
				<action value="downgrade" />
				<duration value="12" />
				<shared value="no" />
			</fw_item>
		</device>
	</devices>
</xq_rom_discovery>
)";

// A package in C:\ and a small machine: one controller with three drives.
class Discovery : public installertest::InstallerFixture {
protected:
    void SetUp() override
    {
        InstallerFixture::SetUp();
        SetEnvironmentVariableA("systemdrive", "C:");
        writeFile(u"C:\\ZK100234.xml", installertest::componentXml());

        api.add("0", "", api.CtrlAttrNameType);
        api.set("0", api.CtrlAttrSubSystemIdHex, "3A21103C");
        api.set("0", api.CtrlAttrFirmware, "1.00");
        api.set("0", api.CtrlAttrMarketName, "Array Ctrl 8");
        drive("0-1", api.PhysicalDriveAttrInterfaceValueSAS, "SEAGATE", "XQ XQ  EG0600", "0.50");
        drive("0-2", api.PhysicalDriveAttrInterfaceValueSATA, "ATA", "ATA MB1000", "0.90");
        api.set("0-2", api.PhysicalDriveAttrDeferredFirmware, "1.00");
        drive("0-3", api.PhysicalDriveAttrInterfaceValueSAS, api.PhysicalDriveAttrVendorValueXQ, "XQ EG0900", "2.00");
        storageInterfaceObject() = &api;
    }

    void TearDown() override
    {
        storageInterfaceObject() = nullptr;
        InstallerFixture::TearDown();
    }

    void drive(const std::string& id, const std::string& interface, const std::string& vendor,
               const std::string& model, const std::string& firmware)
    {
        api.add(id, "0", api.PhysicalDriveAttrNameType);
        api.set(id, api.PhysicalDriveAttrInterface, interface);
        api.set(id, api.PhysicalDriveAttrVendor, vendor);
        api.set(id, api.PhysicalDriveAttrModel, model);
        api.set(id, api.PhysicalDriveAttrFirmware, firmware);
    }

    // Reads the package, discovers the machine and takes every device as a candidate.
    void discoverAll()
    {
        installer->readComponentXml();
        installer->discoverDevices();
        installer->discoveryRoot().rootDevice.collectSubtree(installer->candidateSet());
    }

    haltest::StorageApiDouble api;
};

TEST_F(Discovery, DocumentOfASmallTree)
{
    discoverAll();
    ASSERT_EQ(installer->candidates().size(), 4u);
    auto* immediate = dynamic_cast<hal::FlashDeviceBase*>(*installer->candidates().rbegin());
    immediate->flashKind = hal::FlashKindImmediate;

    // A SAS drive of another vendor: upgrade whatever its version; a SATA
    // drive's pending version is shown and compared; an enclosure-less
    // controller at the package version: rewrite.
    installer->writeDiscoveryXml("C:\\disc.xml");
    EXPECT_EQ(readFile(u"C:\\disc.xml"), kGolden);
    EXPECT_EQ(host(), "Generating discovery file at C:\\disc.xml\n");
    EXPECT_THAT(engineeringLog(), testing::EndsWith(kGolden));
}

// The name of a package image with these fields ("t" the kind, "v" the
// version), as the package carries it: each field's letter and text in
// hexadecimal, ended by a zero byte.
std::u16string imageName(const std::string& kind, const std::string& version)
{
    const std::string fields = std::string("t") + kind + '\0' + "v" + version;
    const std::string hex = testsupport::hexText(std::vector<uint8_t>(fields.begin(), fields.end()));
    return u"C:\\" + std::u16string(hex.begin(), hex.end()) + u".fw";
}

// The version and action the file gives a device: "<version> <action>".
std::string versionAndAction(const std::string& document, const std::string& id)
{
    Xml::XmlHandlerBase readBack;
    readBack.parse(document);
    for (const Xml::XmlHandlerElement* device : readBack.getElement("devices")->getChildren()) {
        if (device->getAttributeValue("id") == id) {
            return device->getElement("fw_item/version")->getAttributeValue("value") + " " +
                   device->getElement("fw_item/action")->getAttributeValue("value");
        }
    }
    return "missing";
}

// Each device's version and action come from the package image a flash
// would take for it; a device no image is found for keeps the component
// version (1.00).
TEST_F(Discovery, VersionsComeFromThePackagesImages)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> images;  // kind, version
        std::string controller, sasDrive, pendingDrive, newerDrive;
    };
    const Case cases[] = {
        {{}, "1.00 rewrite", "1.00 upgrade", "1.00 rewrite", "1.00 downgrade"},
        {{{"ctrl", "2.00"}, {"sep", "0.10"}}, "2.00 upgrade", "1.00 upgrade", "1.00 rewrite", "1.00 downgrade"},
        {{{"ctrl", "0.90"}, {"disk", "3.00"}}, "0.90 downgrade", "3.00 upgrade", "1.00 upgrade", "3.00 upgrade"},
    };
    discoverAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller);
        for (const auto& [kind, version] : c.images) {
            writeFile(imageName(kind, version), "image");
        }
        installer->writeDiscoveryXml("C:\\disc.xml");
        const std::string document = readFile(u"C:\\disc.xml");
        EXPECT_EQ(versionAndAction(document, "0"), c.controller);
        EXPECT_EQ(versionAndAction(document, "0-1"), c.sasDrive);
        EXPECT_EQ(versionAndAction(document, "0-2"), c.pendingDrive);
        EXPECT_EQ(versionAndAction(document, "0-3"), c.newerDrive);
        for (const auto& [kind, version] : c.images) {
            _wremove(imageName(kind, version).c_str());
        }
    }
}

TEST_F(Discovery, InventoryIsLoggedAndPublished)
{
    discoverAll();
    EXPECT_EQ(console(), "Drive Firmware Update (1.00), searching...\n");
    std::string tree;
    installer->discoveryRoot().rootDevice.printTree(tree);
    EXPECT_THAT(engineeringLog(), testing::EndsWith("Drive Firmware Update (1.00), searching...\n" + unix(tree)));
    EXPECT_EQ(Ostrel::globalOptionParser, &installer->parser());
    EXPECT_EQ(Ostrel::engineeringLogPrinter, logger->engineeringLog());
    EXPECT_EQ(Ostrel::hostLogPrinter, logger->hostStream());
}

TEST_F(Discovery, HostDeviceComponentAndEscaping)
{
    writeFile(u"C:\\ZK100234.xml", installertest::componentXml("ZK100234.xml", "2900214"));
    api.add("A&<B>\"", "", api.SEPAttrNameType);
    api.set("A&<B>\"", api.SEPAttrProduct, "XQ P&Q");
    discoverAll();
    installer->writeDiscoveryXml("C:\\disc.xml");
    const std::string text = readFile(u"C:\\disc.xml");
    EXPECT_THAT(text, HasSubstr("\t\t<device id=\"A&amp;&lt;B>&quot;\">\n"
                                "\t\t\t<device_id value=\"A&amp;&lt;B>&quot;\" />\n"
                                "\t\t\t<controller_id value=\"\" />\n"
                                "\t\t\t<product_id value=\"XQ P&amp;Q\" />\n"));
    EXPECT_THAT(text, HasSubstr("\t\t\t<device_id value=\"0-1\" />\n"));
    EXPECT_THAT(text, testing::Not(HasSubstr("enable_device_select")));
    EXPECT_THAT(text, testing::Not(HasSubstr("user_options")));
    EXPECT_THAT(text, HasSubstr("<duration value=\"15\" />"));

    // The document reads back as a selection file would.
    Xml::XmlHandlerBase readBack;
    readBack.parse(text);
    EXPECT_EQ(readBack.getElement("devices")->getChildren().back()->getAttributeValue("id"), "A&<B>\"");
}

TEST_F(Discovery, DiscoveryRunWritesTheDefaultFileAndStops)
{
    _wmkdir(u"C:\\ridurerad");
    _wmkdir(u"C:\\ridurerad\\log");
    storageInterfaceObject() = nullptr;
    std::vector<std::string> args = {"host", "/d"};
    std::vector<char*> argv = {args[0].data(), args[1].data()};
    const auto [status, text] = exitOf([&] { installer->init(2, argv.data()); });
    EXPECT_EQ(status, 3);
    EXPECT_EQ(text, "\n\tDevice discovery complete");
    // No candidate: the header, an empty device list, immediate overall.
    EXPECT_EQ(readFile(u"C:\\ridurerad\\log\\ZK100234_disc.xml"),
              "<xq_rom_discovery version=\"2.0.2.0\">\n\t<type value=\"firmware:sd:SAS\" />\n"
              "\t<alt_name value=\"Drive Firmware\" />\n\t<version value=\"1.00\" />\n"
              "\t<takes_effect value=\"immediate\" />\n\t<enable_device_select>true</enable_device_select>\n"
              "\t<user_options>\n\t\t<user_option name=\"Use deferred update on selected devices\" "
              "value=\"false\" />\n\t</user_options>\n\t<devices />\n</xq_rom_discovery>\n");
    EXPECT_THAT(host(), HasSubstr("Generating discovery file at C:\\ridurerad\\log\\ZK100234_disc.xml\n"));
    deleteStorageInterfaceObject();
}

TEST_F(Discovery, WriteFailures)
{
    installer->readComponentXml();
    const auto [status, text] = exitOf([&] { installer->writeDiscoveryXml("C:\\missing\\disc.xml"); });
    EXPECT_EQ(status, 106);
    EXPECT_EQ(text, "\n\tFailed to open discovery file at C:\\missing\\disc.xml");

    // The disk fills up while the document is written: ten bytes short.
    sim::Fault full;
    full.match.object = "C:\\disc.xml";
    full.match.command = "fwrite";
    full.action.kind = sim::FaultAction::Kind::ShortAnswer;
    full.action.bytes = 10;
    full.action.error = ENOSPC;
    plat::test::faults().add(full);
    const auto [shortStatus, shortText] = exitOf([&] { installer->writeDiscoveryXml("C:\\disc.xml"); });
    EXPECT_EQ(shortStatus, 106);
    EXPECT_EQ(shortText, "\n\tFailed to write data to C:\\disc.xml");
    plat::test::faults().clear();

    // A component description without an English alternative name.
    Ostrel::ComponentXmlHandler incomplete;
    incomplete.Xml::XmlHandlerBase::parse("<c><sw_keys><sw_keys_and><sw_key><sw_key_expectedpath>SAS"
                                          "</sw_key_expectedpath></sw_key></sw_keys_and></sw_keys></c>");
    try {
        Ostrel::DiscoveryXmlHandler handler(incomplete);
        ADD_FAILURE() << "no exception";
    } catch (const Ostrel::DiscoveryXmlHandler::ComponentXmlHandlerMissingTagException& e) {
        EXPECT_EQ(std::string(e.what()), "A required tag in the component XML is missing\n\tMissing component alt name");
    }

    Ostrel::ComponentXmlHandler component;
    component.parse(installertest::componentXml());
    Ostrel::DiscoveryXmlHandler handler(component);
    EXPECT_THROW(handler.addDevice(nullptr), Ostrel::DiscoveryXmlHandler::InvalidNullDeviceException);
    hal::FlashDeviceBase detached("X", nullptr);
    EXPECT_THROW(handler.addDevice(&detached), Ostrel::DiscoveryXmlHandler::NullHwInterfaceException);
    EXPECT_THROW(handler.addFirmwareDirectory(""), Ostrel::DiscoveryXmlHandler::InvalidFirmwareDirectoryException);
}

// A storage library whose discovery fails.
class FailingDiscovery : public haltest::StorageApiDouble {
public:
    void collectDeviceIds(const std::string&, const std::string&, IdSet&) override
    {
        throw std::runtime_error("bus reset");
    }
};

TEST_F(Discovery, StepFailuresBecomeDependencyErrors)
{
    installer->readComponentXml();
    FailingDiscovery failing;
    storageInterfaceObject() = &failing;
    auto [status, text] = exitOf([&] { installer->discoverDevices(); });
    EXPECT_EQ(status, 106);
    EXPECT_EQ(text, "bus reset\n\texception while building hardware inventory");

    // A candidate that cannot be described stops the writer before the file is made.
    hal::FlashDeviceBase detached("X", nullptr);
    installer->candidateSet().insert(&detached);
    std::tie(status, text) = exitOf([&] { installer->writeDiscoveryXml("C:\\disc.xml"); });
    EXPECT_EQ(status, 106);
    EXPECT_THAT(text, HasSubstr("Unexpected device with unregistered HW interface"));
    EXPECT_THAT(text, testing::EndsWith("\n\texception while generating discovery XML"));
    EXPECT_EQ(readFile(u"C:\\disc.xml"), "");
    installer->candidateSet().clear();
}

TEST(DiscoveryTexts, ProductIdAndTypeField)
{
    struct Case {
        std::string text;
        std::string stripped;
        std::string typeField;
    };
    const Case cases[] = {
        {"XQ   EG0600", "EG0600", "XQ   EG0600"},
        {"XQ   ", "", "XQ   "},
        {"XQEG0600", "XQEG0600", "XQEG0600"},
        {"firmware:sd:SAS", "firmware:sd:SAS", "SAS"},
        {"a:b:c:d", "a:b:c:d", "c"},
        {"a:b", "a:b", "a:b"},
        {"::x", "::x", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ostrel::stripVendorPrefix(c.text), c.stripped) << c.text;
        EXPECT_EQ(Ostrel::componentTypeField(c.text), c.typeField) << c.text;
    }
    EXPECT_EQ(Ostrel::actionFor(SimpleVersion("1.2"), SimpleVersion("1.10")), "upgrade");
    EXPECT_EQ(Ostrel::actionFor(SimpleVersion("2.0"), SimpleVersion("1.10")), "downgrade");
    EXPECT_EQ(Ostrel::actionFor(SimpleVersion("1.2.0"), SimpleVersion("1.2")), "rewrite");
}

} // namespace
