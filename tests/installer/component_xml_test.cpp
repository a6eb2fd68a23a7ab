#include <gtest/gtest.h>

#include <string>

#include "os_common/generic/TextFunctions.h"
#include "os_common/xml/file/ComponentXmlHandler.h"
#include "startup_fixture.h"

namespace {

const std::string kValid = installertest::componentXml();

// The valid document with one piece replaced.
std::string with(const std::string& piece, const std::string& replacement)
{
    std::string text = kValid;
    const size_t at = text.find(piece);
    EXPECT_NE(at, std::string::npos) << piece;
    return text.replace(at, piece.size(), replacement);
}

TEST(ComponentXml, ValidationOneCasePerCheck)
{
    const std::string name = "<name_xlate lang=\"en\">Drive Firmware Update</name_xlate>";
    const std::string altName = "<alt_name_xlate lang=\"en\">Drive Firmware</alt_name_xlate>";
    const std::string group = "<sw_keys_and><sw_key name=\"XQSIM0600\"><sw_key_expectedpath>firmware:sd:SAS"
                              "</sw_key_expectedpath></sw_key></sw_keys_and>";
    struct Case {
        const char* label;
        std::string text;
        std::string details;  // empty: valid
    };
    const Case cases[] = {
        {"valid", kValid, ""},
        {"no filename", with("<filename>ZK100234.xml</filename>", ""), "Element Value At: /filename"},
        {"empty filename", with("ZK100234.xml</", "</"), "Element Value At: /filename"},
        {"no expected path", with("firmware:sd:SAS", ""),
         "Element Value At: /sw_keys/sw_keys_and/sw_key/sw_key_expectedpath"},
        {"second group without name",
         with(group, group + "<sw_keys_and><sw_key><sw_key_expectedpath>SATA</sw_key_expectedpath></sw_key>"
                             "</sw_keys_and>"),
         "Attribute 'name' at: sw_keys/sw_keys_and/sw_key"},
        {"second group without expected path",
         with(group, group + "<sw_keys_and><sw_key name=\"M2\"/></sw_keys_and>"),
         "Element Value At: /sw_keys/sw_keys_and/sw_key/sw_key_expectedpath"},
        {"second sw_key of a group is not read",
         with("</sw_key></sw_keys_and>", "</sw_key><sw_key/></sw_keys_and>"), ""},
        {"name only in other languages",
         with(name, "<name_xlate lang=\"EN\">x</name_xlate><name_xlate lang=\"en-US\">y</name_xlate>"),
         "Element Value At: /name/name_xlate"},
        {"english name empty, later one set",
         with(name, "<name_xlate lang=\"en\"></name_xlate><name_xlate lang=\"en\">Later</name_xlate>"), ""},
        {"no english alternative name", with(altName, "<alt_name_xlate lang=\"fr\">x</alt_name_xlate>"),
         "Element Value At: /alt_name/alt_name_xlate"},
        {"no version value", with("<version value=\"1.00\"/>", "<version/>"), "Attribute Value At: /version/value"},
        {"blank version value passes", with("value=\"1.00\"", "value=\"  \""), ""},
        {"no category key", with("<category key=\"2900213\"/>", "<category/>"), "Attribute Value At: /category/key"},
    };
    for (const Case& c : cases) {
        Ostrel::ComponentXmlHandler handler;
        std::string details;
        try {
            handler.parse(c.text);
        } catch (const Xml::XmlHandlerBase::InvalidOrMissingTagException& e) {
            details = e.details();
            EXPECT_EQ(e.message(), "A required tag in the XML data is missing") << c.label;
            EXPECT_EQ(e.file(), "..\\os_common\\xml\\file\\componentXmlHandler") << c.label;
        }
        EXPECT_EQ(details, c.details) << c.label;
    }
}

TEST(ComponentXml, Getters)
{
    Ostrel::ComponentXmlHandler handler;
    handler.parse(with("<filename>ZK100234.xml</filename>", "<filename>  ZK100234.xml second</filename>"));
    EXPECT_EQ(handler.getFileName(), "ZK100234.xml");
    EXPECT_EQ(handler.getVersion(), "1.00");
    EXPECT_EQ(handler.getExpectedPath(), "firmware:sd:SAS");
    EXPECT_EQ(handler.getName("en"), "Drive Firmware Update");
    EXPECT_EQ(handler.getName("fr"), "");
    EXPECT_EQ(handler.getAltName("en"), "Drive Firmware");
    EXPECT_FALSE(handler.isHostDeviceComponent());

    struct Case {
        std::string key;
        bool host;
    };
    for (const Case& c : {Case{"2900214", true}, Case{" 2900214 ", true}, Case{"2900214 second", true},
                          Case{"2900214x", false}, Case{"2900213", false}}) {
        Ostrel::ComponentXmlHandler category;
        category.parse(installertest::componentXml("ZK100234.xml", c.key));
        EXPECT_EQ(category.isHostDeviceComponent(), c.host) << c.key;
    }

    Ostrel::ComponentXmlHandler versions;
    versions.parse(with("value=\"1.00\"", "value=\" 2.5 beta\""));
    EXPECT_EQ(versions.getVersion(), "2.5");
}

TEST(ComponentXml, UnreadableFileFailsBeforeTheChecks)
{
    plat::test::resetMachine();
    Ostrel::ComponentXmlHandler handler;
    EXPECT_THROW(handler.loadFile("C:\\missing\\ZK100234.xml"), Xml::XmlHandlerBase::InvalidXmlFileException);
    installertest::writeFile(u"C:\\ZKBROKEN.xml", "<component><filename>x</component>");
    EXPECT_ANY_THROW(handler.loadFile("C:\\ZKBROKEN.xml"));
    EXPECT_EQ(handler.getFileName(), "");
}

} // namespace
