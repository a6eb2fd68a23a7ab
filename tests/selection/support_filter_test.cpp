#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_tree_fixture.h"
#include "os_common/flash/filter/SupportFilter.h"
#include "os_common/xml/file/ComponentXmlHandler.h"

namespace {

std::string supportKey(const std::string& name, const std::string& path)
{
    return "<sw_keys_and><sw_key name=\"" + name + "\"><sw_key_expectedpath>" + path +
           "</sw_key_expectedpath></sw_key></sw_keys_and>";
}

// A component description listing the given support-key groups.
std::string componentWith(const std::string& keys)
{
    return "<c><filename>ZK100234.xml</filename><version value=\"1.00\"/><category key=\"1\"/>"
           "<name><name_xlate lang=\"en\">N</name_xlate></name><alt_name><alt_name_xlate lang=\"en\">A"
           "</alt_name_xlate></alt_name><sw_keys>" + keys + "</sw_keys></c>";
}

class Support : public selectiontest::FilterTree {
protected:
    void modelDrive(const std::string& id, const std::string& interface, const std::string& model,
                    const std::string* type = nullptr)
    {
        drive(id, "C0", interface);
        if (type != nullptr) {
            api.device(id).attributes[api.AttrType] = *type;
        }
        api.set(id, api.PhysicalDriveAttrModel, model);
    }

    void SetUp() override
    {
        controller("C0");
        api.set("C0", api.CtrlAttrSubSystemIdHex, "3A21103C");
        controller("C1");
        api.set("C1", api.CtrlAttrSubSystemIdHex, " ABC ");
        modelDrive("D1", api.PhysicalDriveAttrInterfaceValueSATA, "ATA abc");
        modelDrive("D2", api.PhysicalDriveAttrInterfaceValueSSSATA, "ATA abc");
        modelDrive("D3", api.PhysicalDriveAttrInterfaceValueSATA, "ATA ABC");
        modelDrive("D4", api.PhysicalDriveAttrInterfaceValueSAS, "XQ EG0600");
        modelDrive("D5", api.PhysicalDriveAttrInterfaceValueSATA, "XQ EG0600");
        modelDrive("D6", api.PhysicalDriveAttrInterfaceValueSAS, "");
        modelDrive("D7", "SCSI-FC", "XQ FC0300");
        modelDrive("D8", api.PhysicalDriveAttrInterfaceValueSAS, "XQ EG0600", &api.NonKorvexDriveAttrNameType);
        modelDrive("K1", api.PhysicalDriveAttrInterfaceValueSAS, "XQ EG0600", &api.PhysicalDrive4knAttrNameType);
        modelDrive("N1", api.PhysicalDriveAttrInterfaceValueNVME, "NVME abc");
        sep("S1", "C0", "abc");
        api.add("E1", "C0", api.EnclosureAttrNameType);
        api.set("E1", api.EnclosureAttrMarketName, "abc");
        hba("H1");
        api.set("H1", api.HbaAttrPciDeviceID, "abc");
        build();
    }
};

} // namespace

TEST_F(Support, RequirementsComeFromTheSupportKeyGroups)
{
    Ostrel::ComponentXmlHandler component;
    component.parse(componentWith(supportKey(" abc ", " firmware:sd:SATA ") + supportKey("EG0600", "FIRMWARE:SD:s") +
                                  supportKey("103c3a21", "firmware:s")));
    Ostrel::SupportFilter filter(component);
    EXPECT_EQ(filter.toString(), "Requires ANY of Model/Type: abc/SATA,EG0600/s,103c3a21/firmware:s");

    struct Case {
        std::string id;
        bool refused;
    };
    const Case cases[] = {
        // Controllers by subsystem id (its halves swapped), enclosure
        // processors by product, both regardless of letter case.
        {"C0", false}, {"C1", false}, {"S1", false},
        // Drives by exact model and by interface text containing the path.
        {"D1", false}, {"D2", false}, {"D3", true}, {"D4", false}, {"D5", false}, {"D6", true},
        {"D7", true}, {"D8", false}, {"N1", true},
        // Never supported: 4Kn drives, enclosures, host bus adapters.
        {"K1", true}, {"E1", true}, {"H1", true},
    };
    for (const Case& c : cases) {
        bool cut = true;
        EXPECT_EQ(filter.test(node(c.id), cut), c.refused) << c.id;
        EXPECT_FALSE(cut) << c.id;
    }
    hal::FlashDevice::Ctrl unbound("U", nullptr);
    EXPECT_TRUE(filter.test(&unbound));
}

TEST_F(Support, InterfaceTextsOfOtherDrivesAndEmptyFields)
{
    Ostrel::ComponentXmlHandler component;
    component.Xml::XmlHandlerBase::parse(componentWith(supportKey("FC0300", "fc") + supportKey("abc", "nvme") +
                                                       supportKey("", "SAS") + supportKey("EG0600", "")));
    Ostrel::SupportFilter filter(component);
    ASSERT_EQ(filter.getRequirements().size(), 4u);
    EXPECT_FALSE(filter.test(node("D7")));
    EXPECT_FALSE(filter.test(node("N1")));
    // An empty name accepts nothing, an empty path no drive.
    EXPECT_TRUE(filter.test(node("D4")));

    Ostrel::ComponentXmlHandler empty;
    empty.Xml::XmlHandlerBase::parse(componentWith(""));
    Ostrel::SupportFilter none(empty);
    EXPECT_EQ(none.toString(), "");
    EXPECT_TRUE(none.test(node("C0")));
}
