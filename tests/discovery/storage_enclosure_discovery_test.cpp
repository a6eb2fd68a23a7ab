// Storage enclosure discovery on ctrl0 of the sample machine with its boxes
// replaced: one enclosure per present box with its place, health, paths,
// identity and backplane controller, boxes whose keys coincide merged into
// one enclosure, and the controller's enclosures that are not found again
// removed.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "adapter_machine.h"
#include "box_machine.h"
#include "support/reply_cut.h"
#include "velk/core/Filter.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/discover/DiscoverStorageEnclosure.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/StorageEnclosure.h"

namespace {

using namespace raidtest;
using Attribute = Common::pair<std::string, Core::AttributeValue>;
using discoverytest::Attributes;
using discoverytest::ExpectAttributes;
using PathRecord = Common::map<std::string, Core::AttributeValue>;

// Both disks go into every load, so each test varies only the boxes and the ciss keys.
const std::vector<std::string> kDisks = {Disk(0), Disk(1)};

// A present box (it has bays) at that index with further members.
std::string Box(unsigned index, const std::string& serial, const std::string& rest = "")
{
    // Builds the box as JSON text, adding a comma only when rest is non-empty, so rest must be
    // bare members with no leading comma. For example, Box(2, "X", R"("number":4)") gives
    // {"index":2,"bays":4,"serial":"X","number":4}.
    return R"({"index":)" + std::to_string(index) + R"(,"bays":4,"serial":")" + serial + '"' +
           (rest.empty() ? "" : ",") + rest + "}";
}

// Every helper works on ctrl0 as Controller() returns it after the last load. The tests read the
// keys they look up as the serial number, then the box index, then a 0. For example, Box(0,
// "PATHS") is found as "PATHS00".
class StorageEnclosureDiscovery : public boxtest::BoxMachine {
protected:
    // ctrl0 with two disks, these boxes and further ciss keys.
    void LoadBoxes(const std::vector<std::string>& boxes, std::vector<std::pair<std::string, std::string>> keys = {})
    {
        // The disks are fixed, and keys is moved on unchanged, so an empty list keeps the
        // machine's default ciss keys.
        BoxMachine::LoadBoxes(boxes, kDisks, std::move(keys));
    }

    // A reference dynamic_cast, so a controller of another type throws std::bad_cast instead of
    // giving null.
    Schema::ArrayController& ArrayController() { return dynamic_cast<Schema::ArrayController&>(*Controller()); }

    // The visit alone, on ctrl0 as the last re-enumeration left it.
    Core::OperationReturn Visit()
    {
        // A new discovery object on each call, with no re-enumeration context set on it.
        Operations::DiscoverStorageEnclosure discovery;
        return discovery.visit(ArrayController());
    }

    // ctrl0's enclosures by key.
    std::map<std::string, DevicePtr> Enclosures()
    {
        // A std::map, so iteration follows key order. The tests that list keys rely on this order
        // when they compare vectors. Two enclosures with one key would leave only the later one
        // here.
        std::map<std::string, DevicePtr> found;
        for (const DevicePtr& device : Children(Controller(), ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)) {
            found[dynamic_cast<Schema::StorageEnclosure&>(*device).GetKey()] = device;
        }
        return found;
    }

    DevicePtr Enclosure(const std::string& key)
    {
        // A copy of the map, taken before the lookup.
        const std::map<std::string, DevicePtr> enclosures = Enclosures();
        const auto found = enclosures.find(key);
        // EXPECT rather than ASSERT, so a missing key is reported and the caller gets an empty
        // pointer, which it checks itself.
        EXPECT_NE(found, enclosures.end()) << key;
        return found != enclosures.end() ? found->second : DevicePtr();
    }

    // Counts only the requests sent since the request log was last cleared, so callers clear the
    // log right before the visit they measure.
    static size_t BusParameterReads()
    {
        const std::vector<std::string> sent = Sent();
        // One SENSE BUS PARAMETERS read per box index asked for. The counts in the tests below
        // show how far the index scan went.
        return static_cast<size_t>(std::count(sent.begin(), sent.end(), "BMIC READ 0x65"));
    }

    // Publishes the flag on the controller, where the visits that follow read it.
    void SetFlag(const char* name, bool value) { Operations::PublishFlag(*Controller(), name, value); }
};

// The same filter is checked on three devices: a controller whose status is OK, that controller
// with its status set to not OK, and an enclosure, which is not a controller at all.
TEST_F(StorageEnclosureDiscovery, RunsOnAControllerWhoseStatusIsOk)
{
    LoadBoxes({Box(0, "BOX0")});
    Operations::DiscoverStorageEnclosure discovery;
    const DevicePtr controller = Controller();
    EXPECT_TRUE(Core::ApplyFilter(discovery.GetFilter(), controller).available);

    // Adds the NOT_OK status to the live controller itself, so the later lines see that controller
    // with the changed status.
    controller->AddAttribute(Attribute(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_OK));
    Core::FilterReturn refused = Core::ApplyFilter(discovery.GetFilter(), controller);
    EXPECT_FALSE(refused.available);
    EXPECT_EQ(refused.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON),
              ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK);

    // The enclosure was published by the re-enumeration LoadBoxes ran, not by this discovery
    // object. at(0) throws if none exists.
    const DevicePtr enclosure = Children(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE).at(0);
    refused = Core::ApplyFilter(discovery.GetFilter(), enclosure);
    EXPECT_FALSE(refused.available);
    EXPECT_EQ(refused.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
}

TEST_F(StorageEnclosureDiscovery, PublishesEachPresentBoxWithItsPlaceIdentityAndBackplaneController)
{
    // Box 0 has a full identity and a backplane PIC. Box 2 has no serial number, carries flags 1
    // and connector 2E, and comes out external.
    LoadBoxes({Box(0, "BOX0SERIAL",
                   R"("number":1,"vendor":"SIMVEND","product":"SIMBKPL","firmware":"0102","connector":"1I",)"
                   R"("specials":[{"type":6,"number":3},{"type":5,"number":9}],)"
                   R"("backplanePic":{"application":7,"bootLoader":2,"inBootLoader":true,"productName":"SIMPIC 8"})"),
               Box(2, "", R"("number":4,"flags":1,"connector":"2E","specials":[{"type":6,"number":3}])")});
    // The controller's unique id is used twice: as the prefix of each enclosure's unique id, and
    // as the start of the key of a box with no serial number.
    const std::string controllerId = Controller()->GetUniqueId();
    ASSERT_EQ(Enclosures().size(), 2u);

    // The key uses the bare serial. The attributes below carry the serial, product and vendor
    // padded with spaces to their field widths; the byte offsets commented in the removal test
    // give vendor 8 bytes and product 16.
    const DevicePtr internal = Enclosure("BOX0SERIAL00");
    ASSERT_TRUE(internal);
    ExpectAttributes(internal, {
                                   {ATTR_NAME_UNIQUE_ID, controllerId + ",SE:BOX0SERIAL00"},
                                   {ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE},
                                   {ATTR_NAME_BOX, "1"},
                                   {ATTR_NAME_BOX_INDEX, "0"},
                                   {ATTR_NAME_SERIAL_NUMBER, "BOX0SERIAL              "},
                                   {ATTR_NAME_LOCATION, ATTR_VALUE_LOCATION_INTERNAL},
                                   {ATTR_NAME_PORT, "1I"},
                                   {ATTR_NAME_PRODUCT_ID, "SIMBKPL         "},
                                   {ATTR_NAME_VENDOR_ID, "SIMVEND "},
                                   {ATTR_NAME_FIRMWARE_REVISION, "0102"},
                                   {ATTR_NAME_MARKETING_NAME, "Simulated SAS Backplane"},
                                   {ATTR_NAME_BACKPLANE_PIC_PRESENT, ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE},
                                   {ATTR_NAME_BACKPLANE_PIC_APPLICATION_FW_VERSION, "7"},
                                   {ATTR_NAME_BACKPLANE_PIC_BOOTLOADER_FW_VERSION, "2"},
                                   {ATTR_NAME_BACKPLANE_PIC_IN_BOOTLOADER, ATTR_VALUE_BACKPLANE_PIC_IN_BOOTLOADER_TRUE},
                                   {ATTR_NAME_BACKPLANE_PIC_PRODUCT_NAME, "SIMPIC 8"},
                                   {ATTR_NAME_MULTI_DOMAIN_STATUS, ""},
                                   {ATTR_NAME_MULTI_DOMAIN_PATHS, ""},
                               });
    // The box index is also stored as a number, so its typed value is checked as well as its text.
    EXPECT_EQ(internal->GetAttribute(ATTR_NAME_BOX_INDEX).GetValue<unsigned char>(), 0);

    // No serial number: the key starts with the controller's id. No
    // identity: no product, vendor or firmware, and the default name.
    const DevicePtr external = Enclosure(controllerId + "20");
    // The key for box 2 is built as controllerId + "2" + "0".
    ASSERT_TRUE(external);
    ExpectAttributes(external, {
                                   {ATTR_NAME_BOX, "4"},
                                   {ATTR_NAME_BOX_INDEX, "2"},
                                   {ATTR_NAME_LOCATION, ATTR_VALUE_LOCATION_EXTERNAL},
                                   {ATTR_NAME_PORT, "2E"},
                                   {ATTR_NAME_PRODUCT_ID, ""},
                                   {ATTR_NAME_VENDOR_ID, ""},
                                   {ATTR_NAME_FIRMWARE_REVISION, ""},
                                   {ATTR_NAME_MARKETING_NAME, "Storage Enclosure"},
                                   {ATTR_NAME_BACKPLANE_PIC_PRESENT, ATTR_VALUE_BACKPLANE_PIC_PRESENT_FALSE},
                                   {ATTR_NAME_BACKPLANE_PIC_APPLICATION_FW_VERSION, ""},
                                   {ATTR_NAME_BACKPLANE_PIC_PRODUCT_NAME, ""},
                               });
    // Unlike the attributes given as "" above, the serial number is published, and its text is
    // empty.
    EXPECT_TRUE(external->HasAttribute(ATTR_NAME_SERIAL_NUMBER));
    EXPECT_EQ(external->GetAttributeText(ATTR_NAME_SERIAL_NUMBER), "");
}

// Each row gives the flags of one box and the four texts expected from them. Row 1 sets fault and
// temperature flags but no valid flag, and nothing beyond the defaults is published. The power
// supply text is NOT_REDUNDANT in every row without valid flag 0x08.
TEST_F(StorageEnclosureDiscovery, HealthTextsFollowTheBoxFlags)
{
    struct Case {
        unsigned fault, temperature, valid;
        const char* fan;  // "": not published
        const char* powerSupply;
        const char* temperatureStatus;
        const char* overall;
    };
    const Case cases[] = {
        {0x00, 0x00, 0x00, "", ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT, "", ATTR_VALUE_STATUS_OK},
        {0x19, 0x03, 0x00, "", ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT, "", ATTR_VALUE_STATUS_OK},
        {0x00, 0x00, 0x0B, ATTR_VALUE_FAN_STATUS_OK, ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT,
         ATTR_VALUE_TEMPERATURE_STATUS_OK, ATTR_VALUE_STATUS_OK},
        {0x10, 0x00, 0x01, ATTR_VALUE_FAN_STATUS_DEGRADED, ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT, "",
         ATTR_VALUE_STATUS_DEGRADED},
        {0x01, 0x00, 0x01, ATTR_VALUE_FAN_STATUS_FAILURE, ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT, "",
         ATTR_VALUE_STATUS_CRITICAL},
        {0x11, 0x00, 0x01, ATTR_VALUE_FAN_STATUS_DEGRADED, ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT, "",
         ATTR_VALUE_STATUS_DEGRADED},
        {0x08, 0x00, 0x08, "", ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED, "", ATTR_VALUE_STATUS_DEGRADED},
        {0x00, 0x01, 0x02, "", ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT,
         ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION, ATTR_VALUE_STATUS_DEGRADED},
        {0x00, 0x02, 0x02, "", ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT,
         ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION, ATTR_VALUE_STATUS_CRITICAL},
        {0x00, 0x03, 0x02, "", ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT,
         ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION, ATTR_VALUE_STATUS_DEGRADED},
        {0x10, 0x02, 0x03, ATTR_VALUE_FAN_STATUS_DEGRADED, ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT,
         ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION, ATTR_VALUE_STATUS_CRITICAL},
    };
    // One box for each case, the case's position its index.
    std::vector<std::string> boxes;
    // Box i has serial HEALTHi, so its enclosure key is "HEALTH" + i + i + "0". For case 10 that
    // is "HEALTH10100".
    for (unsigned i = 0; i < std::size(cases); ++i) {
        boxes.push_back(Box(i, "HEALTH" + std::to_string(i),
                            R"("faultFlags":)" + std::to_string(cases[i].fault) + R"(,"temperatureFlags":)" +
                                std::to_string(cases[i].temperature) + R"(,"validFlags":)" +
                                std::to_string(cases[i].valid)));
    }
    LoadBoxes(boxes);
    for (unsigned i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        // The key described above, rebuilt for this case.
        const DevicePtr enclosure = Enclosure("HEALTH" + std::to_string(i) + std::to_string(i) + "0");
        ASSERT_TRUE(enclosure);
        ExpectAttributes(enclosure, {{ATTR_NAME_FAN_STATUS, cases[i].fan},
                                     {ATTR_NAME_POWER_SUPPLY_STATUS, cases[i].powerSupply},
                                     {ATTR_NAME_TEMPERATURE_STATUS, cases[i].temperatureStatus},
                                     {ATTR_NAME_STATUS, cases[i].overall}});
    }
}

// Each row loads a box at index 0 with serial PATHS and sets the long-names flag after the load.
// With no path, status is not published even when the cabling flag is set. The long name of the
// active path becomes the port only when the flag is on, the active path has a long name, and its
// number is 7 or lower; otherwise the connector is used.
TEST_F(StorageEnclosureDiscovery, MultiDomainStatusAndPortFollowThePaths)
{
    struct Case {
        const char* what;
        std::string members;
        bool longNames;
        const char* status;  // "": not published
        const char* port;
    };
    const Case cases[] = {
        {"no path, cabling flag", R"("flags":8192,"connector":"1I")", true, "", "1I"},
        {"one present path", R"("connector":"1I","paths":[{"number":0,"connector":"1I"}])", false,
         ATTR_VALUE_MULTI_DOMAIN_STATUS_OK, "1I"},
        {"cabling not recommended (bit 13)",
         R"("flags":8192,"connector":"1I","paths":[{"number":0,"connector":"1I"}])", false,
         ATTR_VALUE_MULTI_DOMAIN_STATUS_CABLING_NOT_RECOMMENDED, "1I"},
        {"cabling not recommended (bit 14)",
         R"("flags":16384,"connector":"1I","paths":[{"number":0,"connector":"1I"}])", false,
         ATTR_VALUE_MULTI_DOMAIN_STATUS_CABLING_NOT_RECOMMENDED, "1I"},
        {"a failed path outranks the cabling",
         R"("flags":8192,"connector":"1I","paths":[{"number":0,"connector":"1I"},{"number":1,"failed":true}])",
         false, ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE, "1I"},
        {"the active path's long name",
         R"("connector":"1I","activePath":1,"paths":[{"number":0,"longName":"Port 1"},{"number":1,"longName":"Port 2"}])",
         true, ATTR_VALUE_MULTI_DOMAIN_STATUS_OK, "Port 2"},
        {"long names the controller does not support",
         R"("connector":"1I","activePath":1,"paths":[{"number":0,"longName":"Port 1"},{"number":1,"longName":"Port 2"}])",
         false, ATTR_VALUE_MULTI_DOMAIN_STATUS_OK, "1I"},
        {"an active path without a long name",
         R"("connector":"1I","activePath":1,"paths":[{"number":0,"longName":"Port 1"},{"number":1}])", true,
         ATTR_VALUE_MULTI_DOMAIN_STATUS_OK, "1I"},
        {"an active path number above 7",
         R"("connector":"1I","activePath":8,"paths":[{"number":0,"longName":"Port 1"}])", true,
         ATTR_VALUE_MULTI_DOMAIN_STATUS_OK, "1I"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reloading for each case gives it a fresh machine, so no box members or flags carry over
        // from the previous row.
        LoadBoxes({Box(0, "PATHS", c.members)});
        SetFlag(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED, c.longNames);
        // The enclosure from LoadBoxes' own run is removed, so the one checked next is the one
        // this visit published with the flag just set.
        Controller()->RemoveDevice(Enclosure("PATHS00"));
        EXPECT_TRUE(Visit().IsSuccess());
        const DevicePtr enclosure = Enclosure("PATHS00");
        ASSERT_TRUE(enclosure);
        ExpectAttributes(enclosure, {{ATTR_NAME_MULTI_DOMAIN_STATUS, c.status}, {ATTR_NAME_PORT, c.port}});
    }
}

// ONEPATH has a single path. TWOPATHS has two, with active path 2 and path 5 failed. Each case
// clears the enclosures, sets both flags and visits, so the list is built under that case's flags
// alone.
TEST_F(StorageEnclosureDiscovery, ADualDomainControllerListsTwoOrMorePathsOfAnEnclosure)
{
    LoadBoxes({Box(0, "ONEPATH", R"("paths":[{"number":0,"connector":"1I","box":1}])"),
               Box(1, "TWOPATHS",
                   R"x("activePath":2,"paths":[{"number":2,"connector":"1I","box":1,"longName":"CN1 (A)"},)x"
                   R"x({"number":5,"connector":"2I","box":3,"longName":"CN2 (B)","failed":true}])x")});
    struct Case {
        const char* what;
        bool dualDomain;
        bool longNames;
        std::vector<std::string> records;  // of TWOPATHS: port / box / status / active
    };
    const Case cases[] = {
        {"not dual domain", false, false, {}},
        {"short names", true, false,
         {"1I / 1 / ATTR_VALUE_MULTI_DOMAIN_STATUS_OK / ATTR_VALUE_IS_PATH_ACTIVE_TRUE",
          "2I / 3 / ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE / ATTR_VALUE_IS_PATH_ACTIVE_FALSE"}},
        {"long names", true, true,
         {"CN1 (A) / 1 / ATTR_VALUE_MULTI_DOMAIN_STATUS_OK / ATTR_VALUE_IS_PATH_ACTIVE_TRUE",
          "CN2 (B) / 3 / ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE / ATTR_VALUE_IS_PATH_ACTIVE_FALSE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All enclosures are removed before each case's visit, so the one checked is the one that
        // visit published.
        for (const auto& [key, enclosure] : Enclosures()) {
            Controller()->RemoveDevice(enclosure);
        }
        SetFlag(ATTR_NAME_DUAL_DOMAIN_ENABLED, c.dualDomain);
        SetFlag(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED, c.longNames);
        EXPECT_TRUE(Visit().IsSuccess());

        // A single path makes no list.
        EXPECT_FALSE(Enclosure("ONEPATH00")->HasAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS));
        const DevicePtr enclosure = Enclosure("TWOPATHS10");
        ASSERT_TRUE(enclosure);
        std::vector<std::string> records;
        // ToList on the attribute. In the case that is not dual domain, the expected list of
        // records is empty.
        for (const Core::AttributeValue& record : enclosure->GetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS).ToList()) {
            PathRecord fields = record.GetValue<PathRecord>();
            records.push_back(fields[ATTR_NAME_PORT].ToString() + " / " + fields[ATTR_NAME_BOX].ToString() + " / " +
                              fields[ATTR_NAME_MULTI_DOMAIN_STATUS].ToString() + " / " +
                              fields[ATTR_NAME_IS_PATH_ACTIVE].ToString());
        }
        EXPECT_EQ(records, c.records);
    }
}

// After merging, the enclosure's box index is the later box's index, 12 or 11, while its key stays
// the same.
TEST_F(StorageEnclosureDiscovery, BoxesWhoseKeysCoincideAreMergedIntoTheFirstEnclosure)
{
    // Keys are plain concatenations: "AB1" at box 2 and "AB" at box 12 both
    // give "AB120". The same serial number at two indexes gives two keys.
    LoadBoxes({Box(1, "DEG1", R"("validFlags":1,"faultFlags":16)"),
               Box(2, "AB1", R"("validFlags":11,"paths":[{"number":0,"connector":"1I","box":1}])"),
               Box(4, "TWIN", R"("validFlags":3,"faultFlags":16)"),
               Box(5, "TWIN"),
               Box(11, "DEG", R"("validFlags":10,"temperatureFlags":2,"faultFlags":8)"),
               Box(12, "AB", R"("validFlags":9,"faultFlags":1,"paths":[{"number":1,"connector":"2I","box":1}])")});
    // Dual domain is on, yet AB120 still has no path list, because each of its two boxes reported
    // one path.
    SetFlag(ATTR_NAME_DUAL_DOMAIN_ENABLED, true);
    // The enclosures from the load are removed, so the merge seen here comes from this visit
    // alone.
    for (const auto& [key, enclosure] : Enclosures()) {
        Controller()->RemoveDevice(enclosure);
    }
    EXPECT_TRUE(Visit().IsSuccess());

    std::vector<std::string> keys;
    for (const auto& [key, enclosure] : Enclosures()) {
        keys.push_back(key);
    }
    // Four keys from six boxes: AB1 at 2 and AB at 12 both give AB120, and DEG1 at 1 and DEG at 11
    // both give DEG110. The two TWIN boxes keep separate keys because their indexes differ.
    EXPECT_EQ(keys, (std::vector<std::string>{"AB120", "DEG110", "TWIN40", "TWIN50"}));

    struct Expected {
        const char* key;
        std::vector<std::pair<unsigned, unsigned>> buses;
        discoverytest::Attributes attributes;
    };
    const Expected expected[] = {
        // The fan of the first box stays OK and its power supplies
        // redundant, but the second box's fan failure makes it critical;
        // each box showed one path, so there is no path list.
        {"AB120",
         {{2, 0}, {12, 0}},
         {{ATTR_NAME_BOX_INDEX, "12"},
          {ATTR_NAME_FAN_STATUS, ATTR_VALUE_FAN_STATUS_OK},
          {ATTR_NAME_POWER_SUPPLY_STATUS, ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT},
          {ATTR_NAME_TEMPERATURE_STATUS, ATTR_VALUE_TEMPERATURE_STATUS_OK},
          {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_CRITICAL},
          {ATTR_NAME_MULTI_DOMAIN_PATHS, ""}}},
        // The first box's degraded fan outranks the critical temperature
        // the second adds; the power supplies take the second box's text.
        {"DEG110",
         {{1, 0}, {11, 0}},
         {{ATTR_NAME_BOX_INDEX, "11"},
          {ATTR_NAME_FAN_STATUS, ATTR_VALUE_FAN_STATUS_DEGRADED},
          {ATTR_NAME_POWER_SUPPLY_STATUS, ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED},
          {ATTR_NAME_TEMPERATURE_STATUS, ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION},
          {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_DEGRADED}}},
        {"TWIN40", {{4, 0}}, {{ATTR_NAME_BOX_INDEX, "4"}, {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_DEGRADED}}},
        {"TWIN50", {{5, 0}}, {{ATTR_NAME_BOX_INDEX, "5"}, {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}}},
    };
    // Each merged enclosure keeps one bus-map entry per box it took in, listed in index order.
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key);
        const DevicePtr enclosure = Enclosure(e.key);
        ASSERT_TRUE(enclosure);
        std::vector<std::pair<unsigned, unsigned>> buses;
        for (const auto& entry : dynamic_cast<Schema::StorageEnclosure&>(*enclosure).GetBusMap()) {
            buses.emplace_back(entry.first, entry.second);
        }
        EXPECT_EQ(buses, e.buses);
        ExpectAttributes(enclosure, e.attributes);
    }
}

// Before each visit a stale enclosure with key GONE70 is published by hand. Every row then checks
// which keys are left, whether the visit succeeded, and how many SENSE BUS PARAMETERS reads were
// sent.
TEST_F(StorageEnclosureDiscovery, EnclosuresOfTheControllerNotFoundAgainAreRemoved)
{
    struct Case {
        const char* what;
        std::vector<std::string> boxes;
        std::vector<std::pair<std::string, std::string>> keys;
        const char* failing;  // a command failing for the visit, or null
        bool success;
        size_t busReads;
        std::vector<std::string> left;
        uint32_t cut = 0;  // not 0: the failing command's replies come back that many bytes short instead
    };
    // The bus parameters name, key and version the box (vendor at 8, product
    // at 16, firmware revision at 32, serial number at 268 of the 1568 bytes
    // ctrl0 answers): cut short, the read fails as a failing one does.
    const Case cases[] = {
        {"a box gone", {Box(0, "KEPT")}, {}, nullptr, true, 1, {"KEPT00"}},
        {"no box counted", {Box(0, "KEPT")}, {{"boxCount", "0"}}, nullptr, true, 0, {}},
        {"IDENTIFY CONTROLLER failing", {Box(0, "KEPT")}, {}, "BMIC READ 0x11", false, 0, {}},
        {"SENSE BUS PARAMETERS failing: an absent box", {Box(0, "KEPT")}, {}, "BMIC READ 0x65", true, 16, {}},
        {"SENSE BUS PARAMETERS 1 byte short", {Box(0, "KEPT")}, {}, "BMIC READ 0x65", true, 16, {}, 1},
        {"SENSE BUS PARAMETERS cut inside the serial number", {Box(0, "KEPT")}, {}, "BMIC READ 0x65", true, 16, {},
         1568 - 270},
        {"SENSE BUS PARAMETERS cut inside the firmware revision", {Box(0, "KEPT")}, {}, "BMIC READ 0x65", true, 16,
         {}, 1568 - 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Faults are cleared before LoadBoxes and added after it, so the load's own re-enumeration
        // runs clean and only the visit meets the fault.
        plat::test::faults().clear();
        LoadBoxes(c.boxes, c.keys);
        // An enclosure an earlier enumeration found, whose box is gone.
        Core::DevicePublisher::PublishDevice(
            *Controller(), DevicePtr(new Schema::StorageEnclosure(7, "GONE", "GONE70")));
        ASSERT_EQ(Enclosures().count("GONE70"), 1u);
        // A cut takes the place of a failure when both are given. The cut rows name the command to
        // cut in failing.
        if (c.cut != 0) {
            testsupport::CutReply("ctrl0/CISS:0000000000000000", c.failing, 0, c.cut);
        } else if (c.failing != nullptr) {
            FailCtrl0Command(c.failing);
        }
        // The log is cleared so the read count and the residual check cover only this visit.
        plat::test::requestLog().clear();
        EXPECT_EQ(Visit().IsSuccess(), c.success);
        EXPECT_EQ(BusParameterReads(), c.busReads);
        if (c.cut != 0) {
            const auto log = plat::test::requestLog().entries();
            // This confirms the fault really fired with the residual asked for, so a cut row
            // cannot pass by never cutting.
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const sim::RequestRecord& r) {
                return r.command == c.failing && !r.fault.empty() && r.residual == c.cut;
            })) << "the cut the fault made";
        }
        std::vector<std::string> left;
        for (const auto& [key, enclosure] : Enclosures()) {
            left.push_back(key);
        }
        EXPECT_EQ(left, c.left);
    }
}

// Bus reads go from index 0 upward and stop once boxCount present boxes are found, or after 16
// indexes. With boxes at 0, 3 and 9 and a count of 2, indexes 0 to 3 are read: 4 reads. With boxes
// at 3 and 15 and a count of 5, only two are ever found, so all 16 indexes are read. Box 16 is
// never asked for.
TEST_F(StorageEnclosureDiscovery, AsksForTheFirstSixteenBoxIndexesAtMost)
{
    struct Case {
        const char* what;
        std::vector<std::string> boxes;
        const char* count;
        size_t busReads;
    };
    const Case cases[] = {
        {"stops at the counted number", {Box(0, "A"), Box(3, "B"), Box(9, "C")}, "2", 4},
        {"more counted than present", {Box(3, "B"), Box(15, "LAST")}, "5", 16},
        {"a box beyond index 15 is never asked for", {Box(16, "HIDDEN")}, "1", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadBoxes(c.boxes, {{"boxCount", c.count}});
        plat::test::requestLog().clear();
        EXPECT_TRUE(Visit().IsSuccess());
        EXPECT_EQ(BusParameterReads(), c.busReads);
    }
}

TEST_F(StorageEnclosureDiscovery, TheMarketingNameComesFromTheProductIdOrItsFamily)
{
    // An empty load still sets up the machine, though the enclosures below are built standalone
    // and never published.
    LoadBoxes({});
    struct Case {
        const char* productId;  // null: none
        const char* name;
    };
    // A match needs the padded product ID: "SIMBKPL" without its spaces gets only the default
    // name. A missing product ID also gives the default name.
    const Case cases[] = {
        {"SIMBKPL         ", "Simulated SAS Backplane"},
        {"BPA 8SFF R", "8-Bay SFF Rear Backplane"},
        {"SIMBKPL", "Storage Enclosure"},
        {nullptr, "Storage Enclosure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.productId == nullptr ? "none" : c.productId);
        const DevicePtr enclosure(new Schema::StorageEnclosure(1, "", "NAMED"));
        if (c.productId != nullptr) {
            enclosure->AddAttribute(Attribute(ATTR_NAME_PRODUCT_ID, c.productId));
        }
        // Called as a static function on the standalone enclosure, so this covers the naming
        // alone, with no visit.
        Operations::DiscoverStorageEnclosure::PublishEnclosureMarketingName(enclosure);
        EXPECT_EQ(enclosure->GetAttributeText(ATTR_NAME_MARKETING_NAME), c.name);
    }
}

}  // namespace
