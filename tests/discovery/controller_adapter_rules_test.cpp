// What controller and host bus adapter discovery read from an adapter's
// address: hexadecimal id fields, PCI location parts, location parts,
// failed-controller statuses and controller keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "velk/operations/discover/AdapterAddressFields.h"
#include "velk/operations/discover/ControllerAdapterRules.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using Attributes = std::map<std::string, std::string>;

TEST(ControllerAdapterRules, HexFieldsReadTheirLeadingDigits)
{
    const std::pair<std::string, uint32_t> cases[] = {
        {"", 0}, {"E0A10C10", 0xE0A10C10}, {"e0a1", 0xE0A1}, {"12G4", 0x12}, {"G1", 0}, {"123456789", 0},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(Operations::ReadAdapterHexField(text), value) << text;
    }
}

TEST(ControllerAdapterRules, PciLocationsOfTenCharactersGiveTheirKnownParts)
{
    struct Case {
        std::string field;
        Attributes expected;
    };
    const Case cases[] = {
        {"0000FF0300", {{ATTR_NAME_PCI_DOMAIN, "0"}, {ATTR_NAME_PCI_DEVICE, "3"}, {ATTR_NAME_PCI_FUNCTION, "0"}}},
        {"00120A1F07",
         {{ATTR_NAME_PCI_DOMAIN, "18"}, {ATTR_NAME_PCI_BUS, "10"}, {ATTR_NAME_PCI_DEVICE, "31"},
          {ATTR_NAME_PCI_FUNCTION, "7"}}},
        {"FFFFFFFFFF", {}},
        {"00000203", {}},
        {"000002030100", {}},
    };
    for (const Case& c : cases) {
        Operations::InitialAttributes attributes;
        Operations::AddPciLocation(attributes, Operations::SplitPciLocation(c.field));
        EXPECT_EQ(Attributes(attributes.begin(), attributes.end()), c.expected) << c.field;
    }
}

TEST(ControllerAdapterRules, LocationsSplitByTheirType)
{
    const Operations::ControllerLocation m = Operations::ParseControllerLocation("M:1:2:3:4:5:6");
    EXPECT_EQ(m.type, "M");
    EXPECT_EQ(m.rootPort, "1");
    EXPECT_EQ(m.slot, "2");
    EXPECT_EQ(m.cabinet, "3");
    EXPECT_EQ(m.blade, "4");
    EXPECT_EQ(m.mezzanineInfo, "5:6");
    const Operations::ControllerLocation c = Operations::ParseControllerLocation("C:1:2");
    EXPECT_EQ(c.cabinet, "1");
    EXPECT_EQ(c.cell, "2");
    EXPECT_EQ(c.ioCabinet, "UNKNOWN");
    EXPECT_EQ(c.slot, "UNKNOWN");
    const Operations::ControllerLocation s = Operations::ParseControllerLocation("S:4:1");
    EXPECT_EQ(s.slot, "4:1");
    EXPECT_EQ(s.bladeSlot, "NA");
    const Operations::ControllerLocation unknown = Operations::ParseControllerLocation("UNKNOWN");
    EXPECT_EQ(unknown.type, "");
    EXPECT_EQ(unknown.slot, "UNKNOWN");
}

TEST(ControllerAdapterRules, FailedStatusTextsGiveStatusAndLockupCode)
{
    const std::pair<std::string, Attributes> cases[] = {
        {"FAILED_COMMUNICATION", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_COMMUNICATION_FAILED}}},
        {"MISSING_NODE", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_MISSING_NODE}}},
        {"FAILED", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_LOCKED_UP}}},
        {"FAILED:", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_LOCKED_UP}}},
        {"FAILED-1a", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_LOCKED_UP},
                       {ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE, "26"}}},
        {"FAILED:ZZ", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_LOCKED_UP}}},
        {"FAILED:1F2G", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_LOCKED_UP},
                         {ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE, "498"}}},
        {"FAILED:123456789", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_LOCKED_UP},
                              {ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE, "305419896"}}},
        {"FAIL", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_UNKNOWN}}},
        {"", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_UNKNOWN}}},
    };
    for (const auto& [status, expected] : cases) {
        const Operations::InitialAttributes attributes = Operations::FailedControllerStatus(status);
        EXPECT_EQ(Attributes(attributes.begin(), attributes.end()), expected) << status;
    }
}

TEST(ControllerAdapterRules, KeysChangeWithLocationPciLocationOrBaseId)
{
    const std::string key = Operations::MakeControllerKey(" S:2 ", "0000020301", "PCI\\A");
    EXPECT_EQ(key, Operations::MakeControllerKey("S:2", "0000020301", "PCI\\A"));
    EXPECT_NE(key, Operations::MakeControllerKey("S:3", "0000020301", "PCI\\A"));
    EXPECT_NE(key, Operations::MakeControllerKey("S:2", "0000020302", "PCI\\A"));
    EXPECT_NE(key, Operations::MakeControllerKey("S:2", "0000020301", "PCI\\B"));
    EXPECT_EQ(key.find_first_not_of("0123456789"), std::string::npos);
    // Text beyond 255 characters does not count.
    const std::string longId(300, 'x');
    EXPECT_EQ(Operations::MakeControllerKey("S:2", "0000020301", longId),
              Operations::MakeControllerKey("S:2", "0000020301", longId + "y"));
}

// The key is the CRC-32 of the whole 256-byte zero-filled buffer that holds
// the text, not of the text's own bytes.
TEST(ControllerAdapterRules, TheKeyIsTheCrcOfTheWholeZeroFilledBuffer)
{
    const auto crcOf = [](const std::string& text, std::size_t size) {
        std::vector<unsigned char> bytes(size, 0);
        std::copy_n(text.begin(), std::min(text.size(), size - 1), bytes.begin());
        return std::to_string(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
    };
    const struct {
        std::string location, pciLocation, baseId;
    } cases[] = {
        {"S:2", "0000020301", "PCI\\VEN_E0A1&DEV_0C10&SUBSYS_0101E0B1\\4&1&0&0010"},
        {"UNKNOWN", "FFFFFFFFFF", ""},
        {"S:1", "0000030001", std::string(300, 'x')},
    };
    for (const auto& c : cases) {
        const std::string text = c.location + ":" + c.pciLocation + ":" + c.baseId;
        const std::string key = Operations::MakeControllerKey(c.location, c.pciLocation, c.baseId);
        EXPECT_EQ(key, crcOf(text, 256)) << text;
        EXPECT_NE(key, std::to_string(crc32(0L, reinterpret_cast<const Bytef*>(text.data()),
                                            static_cast<uInt>(text.size()))))
            << text;
    }
}

}  // namespace
