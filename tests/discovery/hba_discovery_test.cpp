// Host bus adapter discovery on the root: CSMI host bus adapters, NVMe
// devices and other adapters of simulated machines, in that order, with
// their PCI, slot, identifier and name attributes.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "adapter_machine.h"
#include "velk/operations/discover/DiscoverHostBusAdapter.h"
#include "velk/operations/identity/HostBusAdapterNameRows.h"
#include "velk/schema/HostBusAdapter.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/DeviceAddress.h"

namespace {

using namespace discoverytest;

// A CSMI driver section: slot, PCI bus 4, device 0, function 2.
std::string Csmi(unsigned slot, unsigned status = 1)
{
    // A CSMI section. Firmware [16,0,1,0] is published as "16.0-1.0" and the BIOS [8,37,0,0] as
    // "8.37-0.0". Status 1 gives ATTR_VALUE_STATUS_OK; the tests also use status 2, with which the
    // adapter reports no PCI position.
    return R"("csmi":{"driver":{"name":"simsas.sys","description":"Simulated CSMI driver","revision":[2,51,7,1]},)"
           R"("controller":{"serial":"HBASERIAL","slot":)" +
           std::to_string(slot) + R"(,"bus":4,"device":0,"function":2,"firmware":[16,0,1,0],"bios":[8,37,0,0],"status":)" +
           std::to_string(status) + "}}";
}

std::string NodeAt(const std::string& instance, const std::string& description, const std::string& location)
{
    // The description and the location are left out entirely when empty. The doubled escapes give
    // JSON text with \\, which JSON parses back to single backslashes.
    return R"("node":{"instanceId":")" + instance + '"' +
           (description.empty() ? std::string() : R"(,"description":")" + description + '"') +
           (location.empty() ? std::string() : R"(,"location":")" + location + '"') + "}";
}

// Fixture over the simulated adapter machine; Load and Discover come from it.
class HbaDiscovery : public AdapterMachine {};

TEST_F(HbaDiscovery, IsTheRootsTopDownDiscoveryOfHostBusAdapters)
{
    Operations::DiscoverHostBusAdapter discovery;
    EXPECT_EQ(discovery.GetName(), "OPERATION_DISCOVER_HOST_BUS_ADAPTERS");
    EXPECT_EQ(discovery.GetKind(), Core::DeviceOperation::KIND_DISCOVER);
    EXPECT_EQ(discovery.GetRunMask(), 7);
}

TEST_F(HbaDiscovery, CsmiNvmeAndOtherAdaptersComeInThatOrderWithTheirAttributes)
{
    // The subsystem id is taken from the first name row so that h0 is named. Its high 16 bits and
    // low 16 bits become the last two Pci arguments; as n0 shows, those are the subsystem vendor
    // and subsystem ids.
    const Operations::HostBusAdapterNameRow& named = Operations::HostBusAdapterNameRows[0];
    const unsigned namedId = static_cast<unsigned>(std::stoul(named.subsystemId));
    // Loaded as generic, NVMe, CSMI, yet discovered as CSMI, NVMe, generic.
    Load({
        Adapter("g0", Pci(0xE0A2, 0x0D20, 0xE0B2, 0x0f21), "plainsas",
                NodeAt("PCI\\\\G\\\\0", "", "PCI bus 1, device 2, function 3")),
        Adapter("n0", Pci(0xE0A3, 0x0E10, 0xE0A3, 0x0E11), "stornvme",
                NodeAt("PCI\\\\N\\\\0", "NVMe node", "PCI bus 7, device 0, function 0")),
        Adapter("h0", Pci(0xE0A2, 0x0D10, namedId >> 16, namedId & 0xFFFF), "LSI_SAS2",
                NodeAt("PCI\\\\H\\\\0", "SAS node", "") + "," + Csmi(5)),
    });
    const std::vector<DevicePtr> children = Discover<Operations::DiscoverHostBusAdapter>();
    ASSERT_EQ(children.size(), 3u);

    // The CSMI adapter's PCI bus, device and function (4, 0, 2) and slot 5 come from the CSMI
    // controller data. The domain and IDE channel stay empty.
    ExpectAttributes(children[0], {
                                      {ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA},
                                      {ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA},
                                      {ATTR_NAME_BUS_TYPE, ATTR_VALUE_BUS_TYPE_PCI},
                                      {ATTR_NAME_PCI_DOMAIN, ""},
                                      {ATTR_NAME_PCI_BUS, "4"},
                                      {ATTR_NAME_PCI_DEVICE, "0"},
                                      {ATTR_NAME_PCI_FUNCTION, "2"},
                                      {ATTR_NAME_SLOT, "5"},
                                      {ATTR_NAME_SUBSYSTEM_ID, named.subsystemId},
                                      {ATTR_NAME_HBA_NAME, named.nameCode},
                                      {ATTR_NAME_MARKETING_NAME, named.displayName},
                                      {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
                                      {ATTR_NAME_FIRMWARE_VERSION, "16.0-1.0"},
                                      {ATTR_NAME_OPTION_ROM_VERSION, "8.37-0.0"},
                                      {ATTR_NAME_SERIAL_NUMBER, "HBASERIAL"},
                                      {ATTR_NAME_DEVICE_IDE_CHANNEL, ""},
                                  });
    EXPECT_FALSE(children[0]->GetAttributeText(ATTR_NAME_DEVICE_NODE_NAME).empty());
    // An id in neither table: no name code, the description as the name.
    ExpectAttributes(children[1], {
                                      {ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_NVME},
                                      {ATTR_NAME_PCI_BUS, "7"},
                                      {ATTR_NAME_SLOT, "ATTR_VALUE_SLOT_UNKNOWN"},
                                      {ATTR_NAME_SUBSYSTEM_ID, std::to_string(0xE0A30E11u)},
                                      {ATTR_NAME_SUBSYSTEM_ID_HEX, "E0A30E11"},
                                      {ATTR_NAME_DEVICE_ID, std::to_string(0xE0A30E10u)},
                                      {ATTR_NAME_DEVICE_ID_HEX, "E0A30E10"},
                                      {ATTR_NAME_HBA_NAME, ""},
                                      {ATTR_NAME_MARKETING_NAME, "NVMe node"},
                                  });
    // Lower-case identifiers in the hardware id come out in upper case.
    ExpectAttributes(children[2], {
                                      {ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_GENERIC_HBA},
                                      {ATTR_NAME_SUBSYSTEM_ID_HEX, "E0B20F21"},
                                      {ATTR_NAME_PCI_BUS, "1"},
                                      {ATTR_NAME_PCI_DEVICE, "2"},
                                      {ATTR_NAME_PCI_FUNCTION, "3"},
                                      {ATTR_NAME_MARKETING_NAME, "Storage controller g0"},
                                      {ATTR_NAME_HBA_NAME, ""},
                                  });
}

TEST_F(HbaDiscovery, AnAdapterWithoutATenCharacterPciLocationIsNotPublished)
{
    const Operations::HostBusAdapterNameRow& named = Operations::HostBusAdapterNameRows[1];
    const unsigned namedId = static_cast<unsigned>(std::stoul(named.subsystemId));
    // "somewhere" yields no PCI position, and h1's CSMI status is 2. One adapter comes out, and it
    // has empty PCI fields and an unknown slot.
    Load({
        Adapter("g0", Pci(0xE0A2, 0x0D20, 0xE0B2, 0x0021), "plainsas", NodeAt("PCI\\\\G\\\\0", "", "somewhere")),
        Adapter("h1", Pci(0xE0A2, 0x0D10, namedId >> 16, namedId & 0xFFFF), "LSI_SAS2",
                NodeAt("PCI\\\\H\\\\1", "Adapter text", "") + "," + Csmi(5, 2)),
    });
    const std::vector<DevicePtr> children = Discover<Operations::DiscoverHostBusAdapter>();
    // The failed CSMI adapter reports no PCI position; "somewhere" is none
    // either: all F, published without PCI attributes.
    ASSERT_EQ(children.size(), 1u);
    ExpectAttributes(children[0], {{ATTR_NAME_PCI_DOMAIN, ""},
                                   {ATTR_NAME_PCI_BUS, ""},
                                   {ATTR_NAME_PCI_DEVICE, ""},
                                   {ATTR_NAME_PCI_FUNCTION, ""},
                                   {ATTR_NAME_SLOT, "ATTR_VALUE_SLOT_UNKNOWN"}});
}

// Only a PCI location of exactly 10 characters is published, and only such an
// adapter is taken.
TEST(HbaAdapterAttributes, OnlyATenCharacterPciLocationIsPublished)
{
    // The 10-character location splits as 0001|04|00|02, giving domain 1, bus 4, device 0,
    // function 2. With 8 or 12 characters the adapter is refused and every PCI field stays empty.
    const struct {
        const char* pciLocation;
        bool taken;
        Attributes expected;
    } cases[] = {
        {"0001040002", true,
         {{ATTR_NAME_PCI_DOMAIN, "1"}, {ATTR_NAME_PCI_BUS, "4"}, {ATTR_NAME_PCI_DEVICE, "0"},
          {ATTR_NAME_PCI_FUNCTION, "2"}}},
        {"00040002", false,
         {{ATTR_NAME_PCI_DOMAIN, ""}, {ATTR_NAME_PCI_BUS, ""}, {ATTR_NAME_PCI_DEVICE, ""},
          {ATTR_NAME_PCI_FUNCTION, ""}}},
        {"000104000200", false,
         {{ATTR_NAME_PCI_DOMAIN, ""}, {ATTR_NAME_PCI_BUS, ""}, {ATTR_NAME_PCI_DEVICE, ""},
          {ATTR_NAME_PCI_FUNCTION, ""}}},
    };
    for (const auto& c : cases) {
        Core::SysMod::DeviceAddress fields;
        fields[Core::SysMod::FieldPciIds] = "E0A20D20";
        fields[Core::SysMod::FieldPciSubsystemIds] = "E0B20021";
        fields[Core::SysMod::FieldLocation] = "UNKNOWN";
        fields[Core::SysMod::FieldKind] = "DUMB_HBA";
        fields[Core::SysMod::FieldPciLocation] = c.pciLocation;
        // The same formatted address both constructs the adapter and is handed to
        // PublishAdapterAttributes, so the two always agree.
        const std::string address = Core::SysMod::FormatDeviceAddress(fields);
        DevicePtr adapter(new Schema::HostBusAdapter(address));
        EXPECT_EQ(Operations::DiscoverHostBusAdapter::PublishAdapterAttributes(
                      static_cast<Schema::HostBusAdapter&>(*adapter), address),
                  c.taken)
            << c.pciLocation;
        ExpectAttributes(adapter, c.expected);
    }
}

}  // namespace
