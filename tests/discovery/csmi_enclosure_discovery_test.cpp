// Storage enclosure discovery on a CSMI host bus adapter: one enclosure per
// expander with an enclosure processor, numbered by the expander's depth in
// the cascade, keyed by the processor's SAS address, holding the processor
// and the addresses of the expander's drives.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../system/debug_messages.h"
#include "adapter_machine.h"
#include "hba_drive_machine.h"
#include "platform/testing.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "support/hex_text.h"
#include "support/reply_cut.h"
#include "velk/core/Filter.h"
#include "velk/operations/discover/DiscoverHostBusAdapter.h"
#include "velk/operations/discover/DiscoverStorageEnclosure.h"
#include "velk/schema/HostBusAdapter.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/StorageEnclosure.h"
#include "velk/system/DeviceAddress.h"

namespace {

using namespace discoverytest;

const char* const kCsmi =
    R"("csmi":{"driver":{"name":"simsas2","description":"Simulated SAS HBA driver","revision":[2,51,7,1]},)"
    R"("controller":{"serial":"HBA0SERIAL01","slot":3,"bus":4,"device":0,"function":0},)"
    R"("sasAddress":"500605B000000000","phys":[)";

std::string Identity(const std::string& product, const std::string& revision, const std::string& serial)
{
    return R"("identity":{"vendor":"SIMVEND","product":")" + product + R"(","revision":")" + revision +
           R"(","serial":")" + serial + R"("})";
}

std::string Disk(const std::string& name, const std::string& address)
{
    return R"({"name":")" + name + R"(","address":")" + address + R"(","kind":"scsiDisk",)" +
           Identity("SIMSAS 1200", "A100", name) + "}";
}

std::string Sep(const std::string& name, const std::string& address, const std::string& serial = "",
                const std::string& rest = "")
{
    return R"({"name":")" + name + R"(","address":")" + address + R"(","kind":"enclosure",)" +
           Identity("SIMSEP 12G", "0100", serial.empty() ? name : serial) + rest + "}";
}

// An expander whose phys lead to these devices (the processors on virtual
// phys) after its first phy, which leads back up.
std::string Expander(const std::string& name, const std::string& address, const std::string& up,
                     const std::vector<std::string>& devices, const std::vector<std::string>& processors = {},
                     bool fanout = false)
{
    std::string phys = R"({"attached":")" + up + R"("})";
    for (const std::string& device : devices) {
        phys += R"(,{"attached":")" + device + R"("})";
    }
    for (const std::string& processor : processors) {
        phys += R"(,{"attached":")" + processor + R"(","virtual":true})";
    }
    return R"({"name":")" + name + R"(","address":")" + address + R"(","kind":"expander",)" +
           (fanout ? R"("fanout":true,)" : "") + R"("phys":[)" + phys + "]}";
}

// hba0's phys: phy 0 a disk, phy 1 an enclosure processor, phys 2 and 3 a
// wide port to expander exp0, phy 4 expander exp2, phy 5 expander exp3.
// exp0 holds disk1, the cascaded exp1 and sep0; exp1 holds disk2 and sep1;
// exp2 holds disk3 and no processor; exp3 holds disk4, sep3a and sep3b.
std::string Topology(const std::string& sep0Rest = "")
{
    const std::string phys =
        R"({"port":0,"attached":"disk0"},{"port":1,"attached":"sepDirect"},{"port":2,"attached":"exp0"},)"
        R"({"port":2,"attached":"exp0"},{"port":3,"attached":"exp2"},{"port":4,"attached":"exp3"}]},)";
    const std::vector<std::string> devices = {
        Disk("disk0", "5000C500000000A0"),
        Sep("sepDirect", "500605B0000000E0"),
        Expander("exp0", "500605B0000000FF", "hba0", {"disk1", "exp1"}, {"sep0"}),
        Disk("disk1", "5000C500000000A1"),
        Sep("sep0", "500605B0000000FE", "SEP0SERIAL", sep0Rest),
        Expander("exp1", "500605B0000001FF", "exp0", {"disk2"}, {"sep1"}, true),
        Disk("disk2", "5000C500000000A2"),
        Sep("sep1", "500605B0000001FE", "SEP1SERIAL"),
        Expander("exp2", "500605B0000002FF", "hba0", {"disk3"}),
        Disk("disk3", "5000C500000000A3"),
        Expander("exp3", "500605B0000003FF", "hba0", {"disk4"}, {"sep3a", "sep3b"}),
        Disk("disk4", "5000C500000000A4"),
        Sep("sep3a", "500605B0000003FD", "SEP3ASERIAL"),
        Sep("sep3b", "500605B0000003FE", "SEP3BSERIAL"),
    };
    std::string list;
    for (const std::string& device : devices) {
        list += (list.empty() ? "" : ",") + device;
    }
    return std::string(kCsmi) + phys + R"("devices":[)" + list + "]";
}

// The SAS address (protocol address tail) of each address.
std::vector<std::string> SasAddresses(const Schema::StorageEnclosure::AddressList& addresses)
{
    std::vector<std::string> found;
    for (const std::string& address : addresses) {
        found.push_back(Core::SysMod::GetProtocolAddressTail(address));
    }
    return found;
}

class CsmiEnclosureDiscovery : public AdapterMachine {
protected:
    // hba0 discovered on a fresh root.
    DevicePtr DiscoverAdapter(const std::string& sep0Rest = "")
    {
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Load({Adapter("hba0", Pci(0xE0A2, 0x0D10, 0xE0B2, 0x0011), "LSI_SAS2",
                      R"("objects":["\\\\.\\Scsi2:"],)" + Topology(sep0Rest))});
        const std::vector<DevicePtr> adapters = Discover<Operations::DiscoverHostBusAdapter>();
        EXPECT_EQ(adapters.size(), 1u);
        return adapters.empty() ? DevicePtr() : adapters.front();
    }

    // The enclosures the visit published under the adapter, by key.
    static std::map<std::string, DevicePtr> Enclosures(const DevicePtr& adapter)
    {
        Operations::DiscoverStorageEnclosure discovery;
        EXPECT_TRUE(discovery.visit(dynamic_cast<Schema::HostBusAdapter&>(*adapter)).IsSuccess());
        std::map<std::string, DevicePtr> found;
        for (auto it = adapter->BeginChildren(); it != adapter->EndChildren(); ++it) {
            if ((*it)->GetAttributeText(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_STORAGE_ENCLOSURE) {
                found[dynamic_cast<Schema::StorageEnclosure&>(**it).GetKey()] = *it;
            }
        }
        return found;
    }

    static const Schema::StorageEnclosure& AsEnclosure(const DevicePtr& device)
    {
        return dynamic_cast<const Schema::StorageEnclosure&>(*device);
    }
};

TEST_F(CsmiEnclosureDiscovery, RunsOnCsmiAdaptersOnly)
{
    const DevicePtr adapter = DiscoverAdapter();
    ASSERT_TRUE(adapter);
    Operations::DiscoverStorageEnclosure discovery;
    EXPECT_EQ(discovery.GetName(), "OPERATION_DISCOVER_STORAGE_ENCLOSURES");
    EXPECT_EQ(discovery.GetKind(), Core::DeviceOperation::KIND_DISCOVER);
    EXPECT_EQ(discovery.GetRunMask(), 7);
    EXPECT_TRUE(Core::ApplyFilter(discovery.GetFilter(), adapter).available);

    adapter->AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_ADAPTER_TYPE,
                                                                          ATTR_VALUE_ADAPTER_TYPE_NVME));
    const Core::FilterReturn refused = Core::ApplyFilter(discovery.GetFilter(), adapter);
    EXPECT_FALSE(refused.available);
    EXPECT_EQ(refused.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
}

TEST_F(CsmiEnclosureDiscovery, OneEnclosurePerExpanderWithAProcessorNumberedByCascadeDepth)
{
    const DevicePtr adapter = DiscoverAdapter();
    ASSERT_TRUE(adapter);
    systemtest::debugMessages(0x08);
    const std::map<std::string, DevicePtr> enclosures = Enclosures(adapter);

    // Nothing for the processor on the adapter's own phy, nor for exp2,
    // which has none; exp3's second processor answers last and keys it.
    std::vector<std::string> keys;
    for (const auto& [key, device] : enclosures) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"500605B0000000FE", "500605B0000001FE", "500605B0000003FE"}));
    ASSERT_EQ(enclosures.size(), 3u);

    struct Expected {
        const char* key;
        const char* box;
        const char* serial;
        std::vector<std::string> drives;
    };
    const Expected expected[] = {
        {"500605B0000000FE", "1", "SEP0SERIAL", {"5000C500000000A1"}},
        {"500605B0000001FE", "2", "SEP1SERIAL", {"5000C500000000A2"}},
        {"500605B0000003FE", "1", "SEP3BSERIAL", {"5000C500000000A4"}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key);
        const DevicePtr enclosure = enclosures.at(e.key);
        ExpectAttributes(enclosure, {
                                        {ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE},
                                        {ATTR_NAME_BOX, e.box},
                                        {ATTR_NAME_SERIAL_NUMBER, e.serial},
                                        {ATTR_NAME_FIRMWARE_REVISION, "0100"},
                                        {ATTR_NAME_PRODUCT_ID, "SIMSEP 12G      "},
                                        {ATTR_NAME_MARKETING_NAME, "Simulated 12G Drive Enclosure"},
                                        {ATTR_NAME_UNIQUE_ID, adapter->GetUniqueId() + ",SE:" + e.key},
                                    });
        EXPECT_EQ(SasAddresses(AsEnclosure(enclosure).GetDriveAddresses()), e.drives);

        const DevicePtr sep = AsEnclosure(enclosure).GetSEP();
        ASSERT_TRUE(sep);
        ExpectAttributes(sep, {
                                  {ATTR_NAME_BOX, e.box},
                                  {ATTR_NAME_WWID, e.key},
                                  {ATTR_NAME_FIRMWARE_REVISION, "0100"},
                                  {ATTR_NAME_PRODUCT_ID, "SIMSEP 12G      "},
                              });
        EXPECT_EQ(sep->GetAttributeText(ATTR_NAME_PORT),
                  std::to_string(Core::SysMod::GetCSMIPortNumber(
                      dynamic_cast<Schema::SEP&>(*sep).GetDeviceAddress())));
    }

    std::vector<std::string> found;
    for (const std::string& line : systemtest::debugMessages(0x08)) {
        if (line.rfind("CSMI Enclosure Found.", 0) == 0) {
            found.push_back(line);
        }
    }
    EXPECT_EQ(found.size(), 4u) << "one line for each processor that answered";
    EXPECT_NE(std::find(found.begin(), found.end(), "CSMI Enclosure Found. Index: 2, SN: SEP1SERIAL"), found.end());
}

TEST_F(CsmiEnclosureDiscovery, AProcessorFailingItsInquiryIsDropped)
{
    struct Case {
        const char* what;
        const char* target;
        const char* address;
        std::vector<std::string> keys;  // exp3's enclosure
    };
    const Case cases[] = {
        {"the second of two processors: the first keys the enclosure", "sep3b", "500605B0000003FE",
         {"500605B0000003FD"}},
        {"the first of two: the second still keys it", "sep3a", "500605B0000003FD", {"500605B0000003FE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DevicePtr adapter = DiscoverAdapter();
        ASSERT_TRUE(adapter);
        plat::test::requestLog().clear();
        // The visit's address map asks the system layer first, whose INQUIRY
        // lists the processor; the second INQUIRY is the visit's own.
        FailCommand(c.target, "INQUIRY", 2);
        const std::map<std::string, DevicePtr> enclosures = Enclosures(adapter);

        std::vector<std::string> exp3;
        for (const auto& [key, device] : enclosures) {
            if (key.rfind("500605B0000003", 0) == 0) {
                exp3.push_back(key);
            }
        }
        EXPECT_EQ(exp3, c.keys);

        std::vector<std::string> inquiries;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            if (record.command == "INQUIRY" && record.target.find(c.address) != std::string::npos) {
                inquiries.push_back(record.fault.empty() ? "answered" : "failed");
            }
        }
        EXPECT_EQ(inquiries, (std::vector<std::string>{"answered", "failed"}))
            << "the dropped processor is asked for no serial number";
        plat::test::faults().clear();
    }
}

TEST_F(CsmiEnclosureDiscovery, AnUnreadableSerialNumberLeavesItEmpty)
{
    const DevicePtr adapter = DiscoverAdapter();
    ASSERT_TRUE(adapter);
    FailCommand("sep0", "INQUIRY", 3);
    const std::map<std::string, DevicePtr> enclosures = Enclosures(adapter);
    ASSERT_EQ(enclosures.count("500605B0000000FE"), 1u);
    const DevicePtr enclosure = enclosures.at("500605B0000000FE");
    EXPECT_TRUE(enclosure->HasAttribute(ATTR_NAME_SERIAL_NUMBER));
    EXPECT_EQ(enclosure->GetAttributeText(ATTR_NAME_SERIAL_NUMBER), "");
    EXPECT_TRUE(AsEnclosure(enclosure).GetSEP());
}

TEST_F(CsmiEnclosureDiscovery, ASerialNumberLongerThanItsPageIsCutToThePage)
{
    // The unit serial number page claims 255 bytes; 251 follow its header
    // in the 255 bytes asked for.
    std::string page = "0D8000FF";
    for (int i = 0; i < 251; ++i) {
        page += "53";
    }
    const DevicePtr adapter = DiscoverAdapter(R"(,"rawReplies":{"vpdPages":{"80":")" + page + R"("}})");
    ASSERT_TRUE(adapter);
    const std::map<std::string, DevicePtr> enclosures = Enclosures(adapter);
    ASSERT_EQ(enclosures.count("500605B0000000FE"), 1u);
    EXPECT_EQ(enclosures.at("500605B0000000FE")->GetAttributeText(ATTR_NAME_SERIAL_NUMBER), std::string(251, 'S'));
}

// One of sep0's reads cut short by the processor: the enclosure's product
// id, revision and serial number are each whole or none.
struct CutProcessorRead {
    const char* what;
    unsigned nth;        // of sep0's INQUIRY requests: 2 the standard data, 3 the serial number page
    testsupport::ReplyCut cut;
    const char* attribute;
};

void PrintTo(const CutProcessorRead& read, std::ostream* out)
{
    *out << read.what;
}

class CutProcessorReads : public CsmiEnclosureDiscovery, public ::testing::WithParamInterface<CutProcessorRead> {
protected:
    static constexpr const char* kSep0 = "500605B0000000FE";

    // The attribute of sep0's enclosure; empty when there is none.
    static std::string EnclosureText(const DevicePtr& adapter, const char* attribute)
    {
        const std::map<std::string, DevicePtr> enclosures = Enclosures(adapter);
        const auto found = enclosures.find(kSep0);
        return found == enclosures.end() ? std::string() : found->second->GetAttributeText(attribute);
    }

    // sep0's INQUIRY requests in the log.
    static std::vector<sim::RequestRecord> Inquiries()
    {
        std::vector<sim::RequestRecord> found;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            if (record.command == "INQUIRY" && record.target.find(kSep0) != std::string::npos) {
                found.push_back(record);
            }
        }
        return found;
    }
};

TEST_P(CutProcessorReads, TheEnclosureIdentityIsWholeOrNone)
{
    const CutProcessorRead& read = GetParam();
    DevicePtr adapter = DiscoverAdapter();
    ASSERT_TRUE(adapter);
    plat::test::requestLog().clear();
    ASSERT_FALSE(EnclosureText(adapter, read.attribute).empty());
    const std::vector<sim::RequestRecord> uncut = Inquiries();
    ASSERT_GE(uncut.size(), read.nth);
    const uint32_t length = uncut[read.nth - 1].dataIn.length;

    adapter = DiscoverAdapter();
    ASSERT_TRUE(adapter);
    plat::test::requestLog().clear();
    testsupport::CutReply("sep0", "INQUIRY", read.nth, read.cut.BytesOff(length));
    const std::string given = EnclosureText(adapter, read.attribute);
    const std::vector<sim::RequestRecord> cut = Inquiries();
    ASSERT_GE(cut.size(), read.nth);
    ASSERT_FALSE(cut[read.nth - 1].fault.empty()) << "the fault did not cut the read";
    EXPECT_EQ(given, "");
    plat::test::faults().clear();
}

INSTANTIATE_TEST_SUITE_P(
    Sep0, CutProcessorReads,
    ::testing::Values(CutProcessorRead{"StandardDataCut1", 2, {1, 0}, ATTR_NAME_PRODUCT_ID},
                      CutProcessorRead{"StandardDataCut3", 2, {3, 0}, ATTR_NAME_FIRMWARE_REVISION},
                      CutProcessorRead{"StandardDataInsideTheProductId", 2, {0, 20}, ATTR_NAME_PRODUCT_ID},
                      CutProcessorRead{"StandardDataInsideTheRevision", 2, {0, 34}, ATTR_NAME_FIRMWARE_REVISION},
                      CutProcessorRead{"StandardDataHeaderOnly", 2, {0, 5}, ATTR_NAME_PRODUCT_ID},
                      CutProcessorRead{"SerialPageCut1", 3, {1, 0}, ATTR_NAME_SERIAL_NUMBER},
                      CutProcessorRead{"SerialPageInsideTheSerial", 3, {3, 0}, ATTR_NAME_SERIAL_NUMBER},
                      CutProcessorRead{"SerialPageHeaderOnly", 3, {0, 4}, ATTR_NAME_SERIAL_NUMBER}),
    [](const ::testing::TestParamInfo<CutProcessorRead>& info) { return std::string(info.param.what); });

// The product id is the INQUIRY field's sixteen bytes as they stand: a
// NUL-padded id keeps its NUL bytes and so names no product of the
// blank-padded one.
TEST_F(CsmiEnclosureDiscovery, TheProductIdKeepsAllSixteenBytes)
{
    struct Case {
        const char* what;
        std::string productId;
        const char* marketingName;
    };
    const Case cases[] = {
        {"blank-padded", "SIMSEP 12G      ", "Simulated 12G Drive Enclosure"},
        {"NUL-padded", std::string("SIMSEP 12G\0\0\0\0\0\0", 16), "Storage Enclosure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Standard INQUIRY data of an enclosure services device.
        std::vector<uint8_t> inquiry = {0x0D, 0x00, 0x06, 0x12, 31, 0x00, 0x40, 0x02};
        for (const std::string& field : {std::string("SIMVEND "), c.productId, std::string("0100")}) {
            inquiry.insert(inquiry.end(), field.begin(), field.end());
        }
        const DevicePtr adapter =
            DiscoverAdapter(R"(,"rawReplies":{"inquiry":")" + testsupport::hexText(inquiry) + R"("})");
        ASSERT_TRUE(adapter);
        const std::map<std::string, DevicePtr> enclosures = Enclosures(adapter);
        ASSERT_EQ(enclosures.count("500605B0000000FE"), 1u);
        const DevicePtr enclosure = enclosures.at("500605B0000000FE");
        EXPECT_EQ(enclosure->GetAttributeText(ATTR_NAME_PRODUCT_ID), c.productId);
        EXPECT_EQ(enclosure->GetAttributeText(ATTR_NAME_FIRMWARE_REVISION), "0100");
        EXPECT_EQ(enclosure->GetAttributeText(ATTR_NAME_MARKETING_NAME), c.marketingName);
        EXPECT_EQ(AsEnclosure(enclosure).GetSEP()->GetAttributeText(ATTR_NAME_PRODUCT_ID), c.productId);
    }
}

}  // namespace
