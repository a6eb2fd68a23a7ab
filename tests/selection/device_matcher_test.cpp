/*
 * Tests of XmlDeviceMatcher, which evaluates an XML expression against one device. The expressions
 * cover firmware comparison elements, "device:" and "attr:" operands resolved through the storage
 * interface, and errors for unknown symbols or missing devices. The fixture scripts a controller
 * with four drives and an enclosure processor into StorageApiDouble, builds a FlashDevice tree
 * from it with DeviceTreeBuilder, and deletes that tree in its destructor. Each table row picks a
 * device by id, parses its XML and compares outcomeOf's text. Further tests check an exception
 * message, one matcher reused over a walk of the tree, and behaviour with a null device or the
 * interface-less root.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expression_test_helpers.h"
#include "os_common/hal/deviceTreeBuilder.h"
#include "os_common/xml/expression/XmlDeviceMatcher.h"
#include "support/storage_api_double.h"

using selectiontest::Document;
using selectiontest::outcomeOf;
using Xml::XmlDeviceMatcher;

namespace {

// A controller with drives of each kind the version rules tell apart, all at
// the maker-style revision XQD4, and an enclosure processor.
class DeviceMatcher : public testing::Test {
protected:
    // Controller firmware 2.9 and processor firmware 1.10 feed the plain-version rows; drive 0-1
    // also gets SPC revision 6 for the numeric operand row.
    DeviceMatcher()
    {
        // Id "0" has an empty parent; every drive and the processor name "0" as parent, so the
        // builder nests them under it.
        api.add("0", "", api.CtrlAttrNameType);
        api.set("0", api.CtrlAttrFirmware, "2.9");
        api.set("0", api.CtrlAttrStatus, api.CtrlAttrStatusValueOk);
        drive("0-1", api.PhysicalDriveAttrNameType, api.PhysicalDriveAttrInterfaceValueSAS,
              api.PhysicalDriveAttrVendorValueXQ);
        api.set("0-1", api.PhysicalDriveAttrSPCRev, "6");
        // 0-2 carries vendor "ATA" rather than the maker's vendor value, making it the
        // other-vendor case.
        drive("0-2", api.PhysicalDriveAttrNameType, api.PhysicalDriveAttrInterfaceValueSATA, "ATA");
        // 0-3 and 0-4 differ from 0-1 only in type name, so rows on them isolate how the device
        // type alone changes version reading.
        drive("0-3", api.NonKorvexDriveAttrNameType, api.PhysicalDriveAttrInterfaceValueSAS,
              api.PhysicalDriveAttrVendorValueXQ);
        drive("0-4", api.PhysicalDrive4knAttrNameType, api.PhysicalDriveAttrInterfaceValueSAS,
              api.PhysicalDriveAttrVendorValueXQ);
        api.add("0-5", "0", api.SEPAttrNameType);
        api.set("0-5", api.SEPAttrFirmware, "1.10");
        // Built once the interface already holds every device and attribute, so the tree contains
        // all six nodes.
        hal::DeviceTreeBuilder<hal::FlashDevice> builder(&api);
        builder.build(&root);
    }

    // deleteTree frees the nodes built below root; root itself is a member and is destroyed with
    // the fixture.
    ~DeviceMatcher() override { root.deleteTree(); }

    void drive(const std::string& id, const std::string& type, const std::string& interface,
               const std::string& vendor)
    {
        api.add(id, "0", type);
        api.set(id, api.PhysicalDriveAttrInterface, interface);
        api.set(id, api.PhysicalDriveAttrVendor, vendor);
        api.set(id, api.PhysicalDriveAttrFirmware, "XQD4");
    }

    // Linear search of the whole subtree by id. An unknown id records a failure and returns null,
    // which a row would then pass straight to match.
    hal::DeviceBase* device(const std::string& id)
    {
        hal::DeviceSet all;
        root.collectSubtree(all);
        for (hal::DeviceBase* d : all) {
            if (d->getId() == id) {
                return d;
            }
        }
        ADD_FAILURE() << "no device " << id;
        return nullptr;
    }

    haltest::StorageApiDouble api;
    // Empty id and null interface: the last test uses it as a device whose interface is missing.
    hal::FlashDeviceBase root{"", nullptr};
};

struct MatchCase {
    const char* id;
    const char* xml;
    std::string expected;  // "true", "false" or the exception's detail
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.id << " " << c.xml; }

class DeviceMatcherTable : public DeviceMatcher, public testing::WithParamInterface<MatchCase> {};

// A new matcher is built for every row from the parsed root, so no row depends on another.
TEST_P(DeviceMatcherTable, Match)
{
    Document document(GetParam().xml);
    XmlDeviceMatcher matcher(document.root());
    hal::DeviceBase* tested = device(GetParam().id);
    EXPECT_EQ(GetParam().expected, outcomeOf([&] { return matcher.match(tested); }));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeviceMatcherTable,
    testing::Values(
        // Plain versions: digit runs compared part by part (2.9 against 2.10).
        MatchCase{"0", "<firmware_lt>2.10</firmware_lt>", "true"},
        MatchCase{"0", "<firmware_le>2.9</firmware_le>", "true"},
        MatchCase{"0", "<firmware_eq>2.9.0</firmware_eq>", "true"},
        MatchCase{"0", "<firmware_ne>2.9</firmware_ne>", "false"},
        MatchCase{"0", R"(<expr operator="firmware_gt">2.8</expr>)", "true"},
        MatchCase{"0", R"(<firmware_ge lhs="9" rhs="1">3</firmware_ge>)", "false"},
        MatchCase{"0-5", "<firmware_gt>1.9</firmware_gt>", "true"},
        MatchCase{"0", "<firmware_gt></firmware_gt>", "true"},
        // The maker's own physical and non-array drives read letters as parts
        // (D4 is 13.4, E3 is 14.3); other vendors and 4Kn drives read digits only.
        MatchCase{"0-1", "<firmware_lt>XQE3</firmware_lt>", "true"},
        MatchCase{"0-1", "<firmware_gt>XQC9</firmware_gt>", "true"},
        MatchCase{"0-3", "<firmware_lt>XQE3</firmware_lt>", "true"},
        MatchCase{"0-2", "<firmware_lt>XQE3</firmware_lt>", "false"},
        MatchCase{"0-4", "<firmware_lt>XQE3</firmware_lt>", "false"},
        MatchCase{"0-4", "<firmware_gt>XQC9</firmware_gt>", "false"},
        // Operands: symbols of the interface and the device's attribute values.
        MatchCase{"0-2", R"(<expr operator="eq" lhs="device:PhysicalDriveAttrInterface" rhs="attr:PhysicalDriveAttrInterfaceValueSATA"/>)", "true"},
        MatchCase{"0-1", R"(<expr operator="eq" lhs="device:PhysicalDriveAttrInterface" rhs="attr:PhysicalDriveAttrInterfaceValueSATA"/>)", "false"},
        MatchCase{"0", R"(<expr operator="eq" lhs="device:CtrlAttrStatus" rhs="attr:CtrlAttrStatusValueOk"/>)", "true"},
        MatchCase{"0-1", R"(<expr operator="lt" lhs="device:PhysicalDriveAttrSPCRev" rhs="7"/>)", "true"},
        MatchCase{"0-1", R"(<expr operator="eq" lhs="device:CtrlAttrSerialNumber" rhs=""/>)", "true"},
        // The prefixes are case-sensitive: anything else is a literal text.
        MatchCase{"0-1", R"(<expr operator="eq" lhs="Attr:PhysicalDriveAttrInterface" rhs="Attr:PhysicalDriveAttrInterface"/>)", "true"},
        MatchCase{"0-1", R"(<expr operator="eq" lhs="device:PhysicalDriveAttrInterface" rhs="Attr:PhysicalDriveAttrInterfaceValueSAS"/>)", "false"},
        // Unknown symbols.
        MatchCase{"0-1", R"(<expr operator="eq" lhs="attr:" rhs="x"/>)", "Attribute symbol: "},
        MatchCase{"0-1", R"(<expr operator="eq" lhs="x" rhs="device:NoSuchSymbol"/>)", "Attribute symbol: NoSuchSymbol"},
        MatchCase{"0-1", R"(<expr operator="eq" lhs="device:" rhs="x"/>)", "Attribute symbol: "}));

// Rows compare details(); this checks message() of InvalidAttributeSymbol separately.
TEST_F(DeviceMatcher, UnknownSymbolMessage)
{
    Document document(R"(<expr operator="eq" lhs="attr:Nope" rhs="x"/>)");
    XmlDeviceMatcher matcher(document.root());
    try {
        matcher.match(device("0"));
        FAIL() << "no exception";
    } catch (const XmlDeviceMatcher::InvalidAttributeSymbol& e) {
        EXPECT_EQ("Unknown attribute symbol in expression", e.message());
    }
}

// One matcher serves a walk over the tree, one device after the other.
TEST_F(DeviceMatcher, SelectsDevicesOfATree)
{
    // An OR of a type check and a firmware check: 0-5 matches by type, and 0-1 and 0-3 match
    // because their letter-read revision is below XQE0.
    Document document(R"(<expr operator="OR">)"
                      R"(<expr operator="eq" lhs="device:AttrType" rhs="attr:SEPAttrNameType"/>)"
                      R"(<firmware_lt>XQE0</firmware_lt>)"
                      R"(</expr>)");
    XmlDeviceMatcher matcher(document.root());
    hal::DeviceSet all;
    root.collectSubtree(all);
    std::vector<std::string> matched;
    for (hal::DeviceBase* d : all) {
        if (matcher.match(d)) {
            matched.push_back(d->getId());
        }
    }
    // The expected order is the DeviceSet's iteration order, since matched follows the loop.
    EXPECT_EQ((std::vector<std::string>{"0-1", "0-3", "0-5"}), matched);
}

// Literal comparisons need no device; device terms need one with an
// interface and fail cleanly without.
TEST_F(DeviceMatcher, DeviceTermsNeedADeviceWithAnInterface)
{
    Document literal(R"(<expr operator="eq" lhs="a" rhs="a"/>)");
    Document symbol(R"(<expr operator="eq" lhs="attr:AttrType" rhs="a"/>)");
    Document firmware("<firmware_eq>1</firmware_eq>");
    // A literal comparison never touches the device, so null is accepted; symbol and firmware
    // terms throw on null, and on the root whose interface is null.
    EXPECT_TRUE(XmlDeviceMatcher(literal.root()).match(nullptr));
    EXPECT_THROW(XmlDeviceMatcher(symbol.root()).match(nullptr), hal::DeviceBase::InvalidNullPointerException);
    EXPECT_THROW(XmlDeviceMatcher(firmware.root()).match(nullptr), hal::DeviceBase::InvalidNullPointerException);
    EXPECT_THROW(XmlDeviceMatcher(symbol.root()).match(&root), hal::DeviceBase::UseOfNullInterfaceException);
}

} // namespace
