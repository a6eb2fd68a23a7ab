// Host bus adapter ids: the first identifying attribute present decides.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "velk/core/List.h"
#include "velk/schema/HostBusAdapter.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/DeviceAddress.h"

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;
using DevicePtr = Common::shared_ptr<Core::Device>;

// Checks how HostBusAdapter picks its unique id from attributes in a fixed order of preference:
// node name, port world-wide name, first SAS address, PCI location, device id, subsystem id,
// marketing name. When none of these is present, the id uses the base id from the address. The
// node name appears as the zlib CRC-32 of its text in decimal, with an IDE channel appended after
// a colon. Crc computes that value with a zero seed, and Address builds address text with only
// base id and node path set. The second test attaches an adapter to a ModRoot and shows the id and
// IsSameDevice following attributes added later.
std::string Crc(const std::string& text) {
    return std::to_string(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// This base id feeds the fall-through id, "HBA::Fallthru:" plus its CRC.
const std::string kBaseId = "PCI\\VEN_1000&DEV_0097&SUBSYS_00E41590\\4&AB&0&0020";

std::string Address() {
    Core::SysMod::DeviceAddress fields;
    fields[Core::SysMod::FieldBaseId] = kBaseId;
    fields[Core::SysMod::FieldNodePath] = "\\\\.\\Scsi2:";
    return Core::SysMod::FormatDeviceAddress(fields);
}

// Wraps the texts in a list-valued attribute; the SAS address is used only in this list form.
Core::AttributeValue SasList(const std::vector<std::string>& addresses) {
    Common::list<Core::AttributeValue> values;
    for (const std::string& address : addresses) values.push_back(Core::AttributeValue(address));
    return Core::AttributeValue(values);
}

TEST(HostBusAdapterId, TheFirstIdentityPresentDecides) {
    const std::string node = "\\Device\\RaidPort2";
    struct Case {
        const char* what;
        std::vector<Attribute> attributes;
        std::string id;
    };
    // A SAS attribute that is an empty list, or is not a list at all, is expected to give just
    // "HBA:", even with a device id present. PCI fields join with underscores ("0_5_0_1"), and bus
    // alone gives "5_".
    const std::vector<Case> cases = {
        {"node name and IDE channel",
         {{ATTR_NAME_DEVICE_NODE_NAME, node}, {ATTR_NAME_DEVICE_IDE_CHANNEL, "1"}},
         "HBA:" + Crc(node) + ":1"},
        {"node name wins over the PCI location",
         {{ATTR_NAME_PCI_BUS, "5"}, {ATTR_NAME_DEVICE_NODE_NAME, node}},
         "HBA:" + Crc(node)},
        {"port world-wide name", {{ATTR_NAME_WWN_PORT, "500605B0"}, {ATTR_NAME_PCI_BUS, "5"}}, "HBA:500605B0"},
        {"first SAS address",
         {{ATTR_NAME_SAS_ADDRESS, SasList({"5000A1", "5000A2"})}, {ATTR_NAME_PCI_BUS, "5"}},
         "HBA:5000A1"},
        {"an empty SAS list ends the search", {{ATTR_NAME_SAS_ADDRESS, SasList({})}, {ATTR_NAME_DEVICE_ID, "0097"}},
         "HBA:"},
        {"a SAS address that is no list", {{ATTR_NAME_SAS_ADDRESS, "5000A1"}}, "HBA:"},
        {"full PCI location",
         {{ATTR_NAME_PCI_DOMAIN, "0"}, {ATTR_NAME_PCI_BUS, "5"}, {ATTR_NAME_PCI_DEVICE, "0"},
          {ATTR_NAME_PCI_FUNCTION, "1"}},
         "HBA:0_5_0_1"},
        {"bus and function only", {{ATTR_NAME_PCI_BUS, "5"}, {ATTR_NAME_PCI_FUNCTION, "0"}}, "HBA:5_0"},
        {"domain only", {{ATTR_NAME_PCI_DOMAIN, "2"}}, "HBA:2_"},
        {"device id", {{ATTR_NAME_DEVICE_ID, "0097"}, {ATTR_NAME_SUBSYSTEM_ID, "00E4"}}, "HBA:0097"},
        {"subsystem id", {{ATTR_NAME_SUBSYSTEM_ID, "00E4"}, {ATTR_NAME_MARKETING_NAME, "Adapter"}}, "HBA:00E4"},
        {"marketing name", {{ATTR_NAME_MARKETING_NAME, "Adapter"}}, "HBA:Adapter"},
        {"nothing: the base id tells it apart", {}, "HBA::Fallthru:" + Crc(kBaseId)},
    };
    // A fresh adapter per case keeps attributes from leaking between cases.
    for (const Case& c : cases) {
        Schema::HostBusAdapter adapter(Address());
        for (const Attribute& attribute : c.attributes) adapter.AddAttribute(attribute);
        EXPECT_EQ(adapter.GetUniqueId(), c.id) << c.what;
    }
}

TEST(HostBusAdapterId, TheIdFollowsTheAttributesAndDecidesTheIdentity) {
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
    DevicePtr adapter(new Schema::HostBusAdapter(Address()));
    adapter->AddAttribute(Attribute(ATTR_NAME_PCI_BUS, "5"));
    ASSERT_TRUE(root->AddDevice(adapter));
    // With only the PCI bus set, the id is the bus followed by an underscore.
    EXPECT_EQ(adapter->GetAttributeText(ATTR_NAME_UNIQUE_ID), "HBA:5_");

    DevicePtr sameBus(new Schema::HostBusAdapter(""));
    sameBus->AddAttribute(Attribute(ATTR_NAME_PCI_BUS, "5"));
    // The second adapter has empty address text yet matches, because both ids come from the PCI
    // bus.
    EXPECT_TRUE(sameBus->IsSameDevice(adapter)) << "the address does not count once an attribute identifies";
    // The root already holds a device that matches, so the second adapter is refused.
    EXPECT_FALSE(root->AddDevice(sameBus));

    // The world-wide name outranks the PCI bus, so the id is rebuilt at once and the two adapters
    // no longer match.
    adapter->AddAttribute(Attribute(ATTR_NAME_WWN_PORT, "500605B0"));
    EXPECT_EQ(adapter->GetUniqueId(), "HBA:500605B0");
    EXPECT_FALSE(sameBus->IsSameDevice(adapter));
    EXPECT_EQ(adapter->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_HBA);
}

}  // namespace
