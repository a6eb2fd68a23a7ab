// Controller discovery on the root: the RAID adapters of simulated machines
// become controllers or failed controllers, in location order, with their
// identity, driver, PCI and location attributes.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "adapter_machine.h"
#include "platform/testing.h"
#include "sim/request_log.h"
#include "velk/core/Conversions.h"
#include "velk/operations/discover/AdapterAddressFields.h"
#include "velk/operations/discover/ControllerAdapterRules.h"
#include "velk/operations/discover/DiscoverArrayController.h"
#include "velk/operations/identity/ControllerDiscoveryMask.h"
#include "velk/operations/identity/ControllerNameRows.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/CommandCache.h"
#include "velk/system/DeviceAddress.h"

namespace {

using namespace discoverytest;
using Operations::ControllerIdentityRecord;

// Whether no row before this one matches its identifiers (the row names its
// controller) or carries its name code (the row gives the code's family).
bool NamesItsController(const ControllerIdentityRecord& row)
{
    for (const ControllerIdentityRecord* r = Operations::ControllerIdentityTable; r != &row; ++r) {
        if ((r->vendorId == row.vendorId && r->deviceId == row.deviceId &&
             r->subsystemVendorId == row.subsystemVendorId &&
             (r->anySubsystemDevice != 0 || r->subsystemDeviceId == row.subsystemDeviceId)) ||
            r->nameCode == row.nameCode) {
            return false;
        }
    }
    return true;
}

const ControllerIdentityRecord& FamilyRow(const std::string& family)
{
    return IdentityRow([&family](const ControllerIdentityRecord& r) {
        return r.anySubsystemDevice == 0 && r.firmwareFamily == family && NamesItsController(r);
    });
}

const ControllerIdentityRecord& PlainRow()
{
    return FamilyRow(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY);
}

// A CISS driver section: the controller's firmware, slot, PCI position and
// status.
std::string Ciss(unsigned slot, unsigned bus, unsigned status = 1, unsigned failureCode = 0,
                 const std::string& firmware = "2.60")
{
    return R"("ciss":{"firmware":")" + firmware + R"(","pendingFirmware":"2.70","slot":)" + std::to_string(slot) +
           R"(,"serial":"SER)" + std::to_string(bus) + R"(","bus":)" + std::to_string(bus) +
           R"(,"device":3,"function":1,"status":)" + std::to_string(status) + R"(,"failureCode":)" +
           std::to_string(failureCode) +
           R"(,"driver":{"name":"simciss.sys","description":"Simulated controller driver","revision":[106,152,0,1024]}})";
}

std::string Instance(unsigned n)
{
    return "PCI\\\\VEN_E0A1&DEV_0C10\\\\4&10&0&" + std::to_string(n);
}

// A CISS adapter of the row.
std::string CissAdapter(const ControllerIdentityRecord& row, unsigned n, unsigned uiNumber, const std::string& ciss)
{
    return Adapter("c" + std::to_string(n), Pci(row), "XQCISSS3", Node(Instance(n), uiNumber, "Node text") + "," + ciss);
}

class ControllerDiscovery : public AdapterMachine {};

TEST_F(ControllerDiscovery, IsTheRootsTopDownDiscoveryOfArrayControllers)
{
    Operations::DiscoverArrayController discovery;
    EXPECT_EQ(discovery.GetName(), "OPERATION_DISCOVER_ARRAY_CONTROLLERS");
    EXPECT_EQ(discovery.GetKind(), Core::DeviceOperation::KIND_DISCOVER);
    EXPECT_EQ(discovery.GetRunMask(), 7);
}

TEST_F(ControllerDiscovery, ControllersComeInLocationTextOrderWithTheirIdentity)
{
    const ControllerIdentityRecord& row = PlainRow();
    Load({CissAdapter(row, 1, 2, Ciss(255, 1)), CissAdapter(row, 2, 10, Ciss(5, 2)), CissAdapter(row, 3, 0, Ciss(0, 3))});
    const std::vector<DevicePtr> children = Discover<Operations::DiscoverArrayController>();
    ASSERT_EQ(children.size(), 3u);

    const unsigned subsystem = row.subsystemVendorId * 65536u + row.subsystemDeviceId;
    const unsigned device = row.vendorId * 65536u + row.deviceId;
    const Attributes common = {
        {ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER},
        {ATTR_NAME_CONTROLLER_NAME, row.nameCode},
        {ATTR_NAME_FIRMWARE_VERSION, "2.60"},
        {ATTR_NAME_FIRMWARE_VERSION_PENDING, "2.70"},
        {ATTR_NAME_DRIVER_NAME, "simciss.sys"},
        {ATTR_NAME_DRIVER_VERSION, "106.152.0.1024"},
        {ATTR_NAME_DRIVER_SUPPORTS_ZOLMAR, ATTR_VALUE_DRIVER_SUPPORTS_ZOLMAR_TRUE},
        {ATTR_NAME_DRIVER_ENABLES_ZOLMAR, ATTR_VALUE_DRIVER_ENABLES_ZOLMAR_TRUE},
        {ATTR_NAME_BUS_TYPE, ATTR_VALUE_BUS_TYPE_PCI},
        {ATTR_NAME_PCI_DOMAIN, "0"},
        {ATTR_NAME_PCI_DEVICE, "3"},
        {ATTR_NAME_PCI_FUNCTION, "1"},
        {ATTR_NAME_SUBSYSTEM_ID, std::to_string(subsystem)},
        {ATTR_NAME_SUBSYSTEM_ID_HEX, Hex4(row.subsystemVendorId) + Hex4(row.subsystemDeviceId)},
        {ATTR_NAME_DEVICE_ID, std::to_string(device)},
        {ATTR_NAME_DEVICE_ID_HEX, Hex4(row.vendorId) + Hex4(row.deviceId)},
        {ATTR_NAME_BLADE_SLOT, ""},
        {ATTR_NAME_STATUS, ""},
    };
    // "UNKNOWN" sorts as S:0, and S:10 before S:2. The UNKNOWN location
    // takes the controller's slot (0); S:10 takes the slot the controller
    // reports; S:2 keeps its own where the controller reports 255.
    const std::vector<std::pair<std::string, std::string>> expected = {{"0", "3"}, {"5", "2"}, {"2", "1"}};
    for (std::size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectAttributes(children[i], common);
        ExpectAttributes(children[i], {{ATTR_NAME_SLOT, expected[i].first}, {ATTR_NAME_PCI_BUS, expected[i].second}});
        EXPECT_FALSE(children[i]->GetAttributeText(ATTR_NAME_MARKETING_NAME).empty());
    }
    EXPECT_NE(children[0]->GetUniqueId(), children[1]->GetUniqueId());
    // The drive limits the controller reports (64 and 256 here) replace 32 and 128.
    auto& identified = dynamic_cast<Schema::ArrayController&>(*children[0]);
    EXPECT_EQ(identified.GetMaxLogicalDrives(), 64u);
    EXPECT_EQ(identified.GetMaxPhysicalDrives(), 256u);

    // Found again, each merges into its device.
    const std::vector<DevicePtr> again = Discover<Operations::DiscoverArrayController>();
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].get(), children[0].get());
}

TEST_F(ControllerDiscovery, ControllersThatCannotBeUsedAreFailedControllersByStatus)
{
    const ControllerIdentityRecord& row = PlainRow();
    const ControllerIdentityRecord& sulvane = FamilyRow(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE);
    const std::string identifyFault =
        R"("faults":[{"match":{"command":"BMIC READ 0x11"},"action":{"kind":"systemError","error":31}}],)";
    struct Case {
        std::string what;
        std::string adapter;
        std::string storageExtra;
        Attributes expected;
    };
    const Case cases[] = {
        {"locked up with a code", CissAdapter(row, 1, 3, Ciss(9, 1, 2, 0x1A)), "",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_LOCKED_UP},
          {ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE, "26"},
          {ATTR_NAME_SLOT, "UNKNOWN"}}},
        {"locked up without a code", CissAdapter(row, 1, 3, Ciss(9, 1, 2)), "",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_LOCKED_UP}, {ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE, ""}}},
        {"offline, in a blade slot", CissAdapter(row, 1, 0x030400, Ciss(9, 1, 3)), "",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OFFLINE}, {ATTR_NAME_SLOT, "3"}, {ATTR_NAME_BLADE_SLOT, "4"}}},
        {"powered off", CissAdapter(row, 1, 3, Ciss(9, 1, 4)), "", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_POWEROFF}}},
        {"a SULVANE controller under the AACAPI driver",
         Adapter("s0", Pci(sulvane), "ARCHBA",
                 R"("node":{"instanceId":"PCI\\VEN_E0A1\\5","uiNumber":3,"location":"PCI bus 12, device 1, function 0"})"),
         "", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SYS_PQI_DRIVER_CONFLICT}}},
        {"no answer to IDENTIFY CONTROLLER", CissAdapter(row, 1, 3, Ciss(9, 1)), identifyFault,
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_COMMUNICATION_FAILED},
          {ATTR_NAME_FIRMWARE_VERSION, ""},
          {ATTR_NAME_FIRMWARE_VERSION_PENDING, ""},
          {ATTR_NAME_SLOT, "UNKNOWN"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Load({c.adapter}, c.storageExtra);
        const std::vector<DevicePtr> children = Discover<Operations::DiscoverArrayController>();
        ASSERT_EQ(children.size(), 1u);
        ExpectAttributes(children[0], {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER},
                                       {ATTR_NAME_FIRMWARE_VERSION, ""}});
        ExpectAttributes(children[0], c.expected);
    }
}

TEST_F(ControllerDiscovery, CellLocationsPublishTheirSixParts)
{
    const ControllerIdentityRecord& row = PlainRow();
    const std::string cell = R"("HARDWARE\\ACPI\\DSDT\\XQ\\CELL0":{})";
    struct Case {
        unsigned uiNumber;
        std::vector<std::string> parts;  // cabinet, cell, I/O cabinet, I/O bay, I/O chassis, slot
    };
    const Case cases[] = {
        {12345, {"0", "0", "1", "2", "3", "45"}},
        {1234567, {"-1", "-1", "-1", "-1", "-1", "-1"}},  // more digits than a cell number has
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uiNumber);
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Load({CissAdapter(row, 1, c.uiNumber, Ciss(9, 1))}, "", cell);
        const std::vector<DevicePtr> children = Discover<Operations::DiscoverArrayController>();
        ASSERT_EQ(children.size(), 1u);
        ExpectAttributes(children[0], {{ATTR_NAME_CABINET, c.parts[0]},
                                       {ATTR_NAME_CELL, c.parts[1]},
                                       {ATTR_NAME_IO_CABINET, c.parts[2]},
                                       {ATTR_NAME_IO_BAY, c.parts[3]},
                                       {ATTR_NAME_IO_CHASSIS, c.parts[4]},
                                       {ATTR_NAME_SLOT, c.parts[5]}});
    }
}

TEST_F(ControllerDiscovery, FamiliesDecideTheSlotAndTheFirmwareVersionForm)
{
    const ControllerIdentityRecord& pelvane = FamilyRow(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE);
    const ControllerIdentityRecord& anySubsystem =
        IdentityRow([](const ControllerIdentityRecord& r) { return r.anySubsystemDevice == 1; });
    // A subsystem id named only by the subsystem-id rows, on a chip no
    // identity row knows.
    const Operations::ControllerNameRow* dravik = nullptr;
    for (const Operations::ControllerNameRow& r : Operations::ControllerNameRows) {
        if (std::string(r.firmwareFamily) == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK) {
            dravik = &r;
        }
    }
    ASSERT_NE(dravik, nullptr);
    const std::string dravikPci = Pci(0xE0FE, 0x0F01, dravik->subsystemId >> 16, dravik->subsystemId & 0xFFFF);
    struct Case {
        std::string what;
        std::string adapter;
        Attributes expected;
    };
    const Case cases[] = {
        {"PELVANE: slot 0b", CissAdapter(pelvane, 1, 2, Ciss(4, 1)),
         {{ATTR_NAME_SLOT, "0b"}, {ATTR_NAME_CONTROLLER_NAME, pelvane.nameCode}, {ATTR_NAME_FIRMWARE_VERSION, "2.60"}}},
        {"a driver without the mode", Adapter("c1", Pci(PlainRow()), "XQSA3", Node(Instance(1), 2) + "," + Ciss(4, 1)),
         {{ATTR_NAME_DRIVER_SUPPORTS_ZOLMAR, ATTR_VALUE_DRIVER_SUPPORTS_ZOLMAR_FALSE},
          {ATTR_NAME_DRIVER_ENABLES_ZOLMAR, ATTR_VALUE_DRIVER_ENABLES_ZOLMAR_FALSE}}},
        {"any subsystem device", CissAdapter(anySubsystem, 1, 2, Ciss(4, 1)),
         {{ATTR_NAME_CONTROLLER_NAME, anySubsystem.nameCode}, {ATTR_NAME_SLOT, "4"}}},
        {"ZMX_DRAVIK 0123", Adapter("c1", dravikPci, "XQCISSS3", Node(Instance(1), 2) + "," + Ciss(4, 1, 1, 0, "0123")),
         {{ATTR_NAME_CONTROLLER_NAME, dravik->nameCode}, {ATTR_NAME_FIRMWARE_VERSION, "1.23"}}},
        {"ZMX_DRAVIK 1234", Adapter("c1", dravikPci, "XQCISSS3", Node(Instance(1), 2) + "," + Ciss(4, 1, 1, 0, "1234")),
         {{ATTR_NAME_FIRMWARE_VERSION, "12.34"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Load({c.adapter});
        const std::vector<DevicePtr> children = Discover<Operations::DiscoverArrayController>();
        ASSERT_EQ(children.size(), 1u);
        ExpectAttributes(children[0], c.expected);
    }
}

unsigned Sent(const std::string& command)
{
    unsigned count = 0;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        count += record.command == command ? 1 : 0;
    }
    return count;
}

TEST_F(ControllerDiscovery, FeaturePagesAreReadOnceWhenTheIdentifyDataOffersThem)
{
    struct Case {
        std::string page;  // the controller's RAID feature page member
        unsigned sent;
        bool raid5;        // from the page when it was read, else from the identify data
    };
    const Case cases[] = {
        {R"(,"raidFeaturePage":{"raid5":false})", 1, false},
        {"", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        root_ = (new Schema::ModRoot())->GetSharedThis();
        std::string ciss = Ciss(4, 1);
        ciss.insert(ciss.rfind('}'), c.page);
        Load({CissAdapter(PlainRow(), 1, 2, ciss)});
        plat::test::requestLog().clear();
        const std::vector<DevicePtr> children = Discover<Operations::DiscoverArrayController>();
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(Sent("BMIC READ 0x61"), c.sent);
        EXPECT_EQ(dynamic_cast<Schema::ArrayController&>(*children[0]).IsRaid5Supported(), c.raid5);
    }
}

TEST_F(ControllerDiscovery, AnAdapterNoTableKnowsIsNoController)
{
    Load({Adapter("c9", Pci(0xE0FE, 0x0F02, 0xE0FE, 0x0F03), "XQCISSS3", Node(Instance(9), 2) + "," + Ciss(4, 1))});
    EXPECT_TRUE(Discover<Operations::DiscoverArrayController>().empty());
}

TEST_F(ControllerDiscovery, AControllerTheMaskRefusesIsSkippedEvenFromKeptAdapterLists)
{
    // With the command cache on, the first scan's lists are kept and the
    // scan's own filter is not asked again: the discovery checks the mask.
    Load({CissAdapter(PlainRow(), 1, 2, Ciss(4, 1))});
    Core::SysMod::SetCommandCacheEnabled(true);
    EXPECT_EQ(Discover<Operations::DiscoverArrayController>().size(), 1u);

    const std::string type = Operations::ControllerDiscoveryMaskType;
    Operations::ControllerDiscoveryMaskType = "ATTR_VALUE_MASK_TYPE_NONE";
    root_ = (new Schema::ModRoot())->GetSharedThis();
    const std::size_t refused = Discover<Operations::DiscoverArrayController>().size();
    Operations::ControllerDiscoveryMaskType = type;
    Core::SysMod::SetCommandCacheEnabled(false);
    EXPECT_EQ(refused, 0u);
}

}  // namespace
