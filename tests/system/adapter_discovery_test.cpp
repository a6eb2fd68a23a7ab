#include "velk/core/AttributeConstants.h"
#include "velk/core/DebugLog.h"
#include "velk/core/OutputStream.h"
#include "velk/operations/identity/ControllerIdentityTable.h"
#include "velk/system/AdapterIdentity.h"
#include "velk/system/AdapterLocation.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/DriverPassSuffix.h"
#include "velk/system/StorageAdapterIterator.h"
#include "velk/system/StorageAdapterScan.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Core::SysMod;

// The identity row of a name code: the tests take the PCI identifiers of the
// controllers the library knows from there.
const Operations::ControllerIdentityRecord& row(const std::string& nameCode)
{
    for (const Operations::ControllerIdentityRecord* r = Operations::ControllerIdentityTable; r->vendorId != 0; ++r) {
        if (r->nameCode == nameCode) {
            return *r;
        }
    }
    ADD_FAILURE() << "no identity row " << nameCode;
    return *Operations::ControllerIdentityTable;
}

std::string hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// The "pci" member of an adapter's description.
std::string pciOf(const Operations::ControllerIdentityRecord& r)
{
    return R"("pci":{"vendor":")" + hex4(r.vendorId) + R"(","device":")" + hex4(r.deviceId) +
           R"(","subsystemVendor":")" + hex4(r.subsystemVendorId) + R"(","subsystem":")" +
           hex4(r.subsystemDeviceId) + R"("})";
}

// Fields 0 and 1 of a row's controller.
std::string idsOf(const Operations::ControllerIdentityRecord& r)
{
    return hex4(r.vendorId) + hex4(r.deviceId);
}
std::string subsystemIdsOf(const Operations::ControllerIdentityRecord& r)
{
    return hex4(r.subsystemVendorId) + hex4(r.subsystemDeviceId);
}

TEST(AdapterDiscoveryTest, HardwareIdsGiveThePciFieldsOrNothing)
{
    struct Case {
        std::string hardwareId;
        std::string service;
        bool accepted;
        std::string ids;
        std::string subsystemIds;
    };
    const Case cases[] = {
        {"PCI\\VEN_1a2b&DEV_3c4d&SUBSYS_5e6f7a8b&REV_01", "SOMEDRV", true, "1A2B3C4D", "7A8B5E6F"},
        {"PCI\\VEN_E0A1&DEV_0C10&SUBSYS_0101E0B1", "XQCISSS3", true, "E0A10C10", "E0B10101"},
        {"PCI\\VEN_E0A1&DEV_0C10", "ATAPI", true, "00000000", "00000000"},
        {"PCI\\VEN_E0A1&DEV_0C10", "XQCISSS3", false, "", ""},
        {"IDE\\IDECHANNEL", "ATAPI", true, "00000000", "00000000"},
        {"IDE\\IDECHANNEL", "atapi", false, "", ""},
        {"pci\\ven_1a2b&dev_3c4d&subsys_5e6f7a8b", "SOMEDRV", false, "", ""},
        {"", "SOMEDRV", false, "", ""},
    };
    for (const Case& c : cases) {
        DeviceAddress fields;
        EXPECT_EQ(ParseHardwareIds(c.hardwareId, c.service, fields), c.accepted) << c.hardwareId << " " << c.service;
        EXPECT_EQ(fields[FieldPciIds], c.ids) << c.hardwareId;
        EXPECT_EQ(fields[FieldPciSubsystemIds], c.subsystemIds) << c.hardwareId;
    }
}

TEST(AdapterDiscoveryTest, UiNumbersGiveSlotTexts)
{
    struct Case {
        uint32_t uiNumber;
        bool cell;
        std::string text;
    };
    const Case cases[] = {
        {5, false, "S:5"},
        {0x80, false, "S:128"},
        {0x00030281, false, "M:0:3:0:2:129"},
        {0x01FFA5C1, false, "M:1:255:10:5:193"},
        {0x102, false, "T:1:0"},
        {0x00120380, false, "T:3:18"},
        {12, true, "C:0:0:0:0:0:12"},
        {99999, true, "C:0:0:9:9:9:99"},
        {123456, true, "C:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN"},
        {0x00030281, true, "C:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SlotLocationText(c.uiNumber, c.cell), c.text) << c.uiNumber << (c.cell ? " cell" : "");
    }
}

TEST(AdapterDiscoveryTest, LocationTextsGivePciPositions)
{
    struct Case {
        std::string location;
        std::string position;
    };
    const Case cases[] = {
        {"PCI bus 3, device 0, function 1", "FFFF030001"},
        {"PCI bus 300, device 0, function 1", "FFFF2C0001"},
        {"PCI bus 0, device 31, function 7", "FFFF001F07"},
        {"PCI bus 3, device 0", "FFFFFFFFFF"},
        {"Channel 0", "FFFFFFFFFF"},
        {"pci bus 3, device 0, function 1", "FFFFFFFFFF"},
        {"", "FFFFFFFFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatPciLocation(c.location), c.position) << '"' << c.location << '"';
    }
}

TEST(AdapterDiscoveryTest, FileVersionTextsGivePassNumbers)
{
    struct Case {
        std::string fileVersion;
        int pass;
    };
    const Case cases[] = {
        {"6.4.0.64 Pass 2", 2},
        {"6.4.0.64 pass 3", 3},
        {"1.0.0.0 (build-machine) Pass 4", 0},
        {"6.4.0.64 Pass 0", 0},
        {"6.4.0.64", 0},
        {"6.4.0.64 Pass", 0},
        {"6.4.0.64 PASS 2", 0},
        {"Pass 2", 0},
        {"6.4.0.64 Pass 2 pass 5", 2},
        {"6.4.0.64 Passed 5", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DriverPassNumber(c.fileVersion), c.pass) << '"' << c.fileVersion << '"';
    }
}

}  // namespace
