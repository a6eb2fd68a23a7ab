/*
 * Tests storage adapter discovery in two layers: first the pure parsers (hardware ids, slot UI
 * numbers, PCI location texts, driver pass numbers) against case tables, then whole scans of a
 * simulated machine. AdapterScanTest writes a JSON machine description and driver files into a
 * per-process temporary directory and loads it through plat::test::loadMachine. scan() runs
 * ScanStorageAdapters and parses every address text back into DeviceAddress fields, keyed by the
 * list that held it. Faults written into the description are checked through the request log,
 * which tests clear after loading and before scanning. Case loops reset the machine at the end of
 * each case, and TearDown resets it again and deletes the directory.
 */
#include "velk/core/AttributeConstants.h"
#include "velk/core/DebugLog.h"
#include "velk/core/OutputStream.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/identity/ControllerIdentityTable.h"
#include "velk/system/AllowedControllerList.h"
#include "velk/system/AdapterIdentity.h"
#include "velk/system/AdapterLocation.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/DriverPassSuffix.h"
#include "velk/system/StorageAdapterIterator.h"
#include "velk/system/StorageAdapterScan.h"

#include "example_machine.h"
#include "platform/testing.h"
#include "sim/request_log.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // The table ends at the first row whose vendorId is 0, so the loop never reads past it; name
    // codes are compared as whole strings.
    for (const Operations::ControllerIdentityRecord* r = Operations::ControllerIdentityTable; r->vendorId != 0; ++r) {
        if (r->nameCode == nameCode) {
            return *r;
        }
    }
    // ADD_FAILURE records the failure without leaving the test, so a row must still be returned.
    ADD_FAILURE() << "no identity row " << nameCode;
    // The first row keeps the returned reference valid. The test then goes on with identifiers
    // that belong to another controller, and only the recorded failure points at the real cause.
    return *Operations::ControllerIdentityTable;
}

std::string hex4(unsigned value)
{
    char text[8];
    // Masks to 16 bits and prints four zero-padded uppercase hex digits: 0xE0A1 gives "E0A1", 0x1
    // gives "0001", 0x12345 gives "2345". Eight chars hold the four digits and the terminator.
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// The "pci" member of an adapter's description.
std::string pciOf(const Operations::ControllerIdentityRecord& r)
{
    // Has the same shape as the "pci" members written by hand in the cases below. Each identifier
    // passes through hex4, so the text is uppercase and always four digits wide.
    return R"("pci":{"vendor":")" + hex4(r.vendorId) + R"(","device":")" + hex4(r.deviceId) +
           R"(","subsystemVendor":")" + hex4(r.subsystemVendorId) + R"(","subsystem":")" +
           hex4(r.subsystemDeviceId) + R"("})";
}

// Fields 0 and 1 of a row's controller.
std::string idsOf(const Operations::ControllerIdentityRecord& r)
{
    // Vendor first, then device: 0xE0A1 and 0x0C10 give "E0A10C10", the form the scan reports in
    // FieldPciIds.
    return hex4(r.vendorId) + hex4(r.deviceId);
}
std::string subsystemIdsOf(const Operations::ControllerIdentityRecord& r)
{
    // Subsystem vendor first, then subsystem device, matching FieldPciSubsystemIds. The
    // hardware-id text carries them the other way round (see the SUBSYS cases in the next test).
    return hex4(r.subsystemVendorId) + hex4(r.subsystemDeviceId);
}

// The table shows a SUBSYS text being accepted under any service, with hex digits uppercased and
// its halves swapped: SUBSYS_5e6f7a8b gives "7A8B5E6F". Without SUBSYS, only the exact service
// "ATAPI" is accepted, and both fields become "00000000". A rejected text (lowercase prefix,
// lowercase "atapi", empty) leaves both fields empty.
TEST(AdapterDiscoveryTest, HardwareIdsGiveThePciFieldsOrNothing)
{
    struct Case {
        std::string hardwareId;
        std::string service;
        bool accepted;
        std::string ids;
        std::string subsystemIds;
    };
    // The eight cases cover the accepted and rejected shapes. Each row pairs a hardware id and
    // service with the expected result.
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
        // The hardware id and service go into the failure text so a failing row can be found.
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
    // Traced through the table, fields come from the bytes high to low. 0x01FFA5C1 gives
    // M:1:255:10:5:193: the top byte is 1, the next is 255, the third byte is split into nibbles
    // 10 and 5, and the low byte is 193. 0x00120380 gives T:3:18, from the second and third bytes.
    // In cell mode the decimal digits are spread out, the last two kept together: 99999 gives
    // 0:0:9:9:9:99. Six-digit values (123456, and 0x00030281 = 197249) give UNKNOWN in all six
    // places.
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
        // The cell flag is added to the failure text because the same number is tested both ways.
        EXPECT_EQ(SlotLocationText(c.uiNumber, c.cell), c.text) << c.uiNumber << (c.cell ? " cell" : "");
    }
}

TEST(AdapterDiscoveryTest, LocationTextsGivePciPositions)
{
    struct Case {
        std::string location;
        std::string position;
    };
    // The result is "FFFF" followed by bus, device and function as two hex digits each. Bus 0,
    // device 31, function 7 gives "FFFF001F07". Bus 300 (0x12C) keeps only "2C". Any text without
    // all three parts, or with lowercase "pci bus", gives ten F's.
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
    // According to the table, only "Pass" or "pass" followed by a space and a nonzero number
    // counts, and it must come right after the version text. A leading "Pass 2", "PASS", "Passed"
    // or a build note in between gives 0. When two are present, the first wins: "Pass 2 pass 5"
    // gives 2.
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


// Keeps the discovery messages of the debug log.
class DiscoveryMessages : public Common::OutputStream {
public:
    // Appends the raw bytes as they come, so text collects the whole log output since the last
    // clear.
    void Write(const char* data, std::uint64_t length) override { text.append(data, length); }
    // Matches only a whole message: it has to follow the "] " that ends a log line's prefix and
    // run to the end of that line.
    bool has(const std::string& message) const { return text.find("] " + message + "\n") != std::string::npos; }
    std::string text;
};

// The sink, emptied; it stays registered for the rest of the process.
DiscoveryMessages* freshDiscoveryMessages()
{
    // The static initializer runs once per process, so the sink is registered with the debug log
    // only once, whatever the number of tests that ask for it.
    static Common::shared_ptr<DiscoveryMessages> sink = [] {
        Common::shared_ptr<DiscoveryMessages> made(new DiscoveryMessages);
        Common::AddDebugLogStream(0x08, made);
        return made;
    }();
    // Clearing instead of registering again keeps a single stream; messages from earlier tests
    // then cannot satisfy a later has() check.
    sink->text.clear();
    return sink.get();
}

// A machine made from a storage section, with driver files carrying version
// resources; the adapters it scans, list by list.
class AdapterScanTest : public ::testing::Test {
protected:
    // One scan's results. count is what ScanStorageAdapters reported as found, and complete is its
    // completeness flag.
    struct Scan {
        uint32_t count = 0;
        bool complete = false;
        // Only lists that received entries get a key (see scan), so lists.size() counts the
        // non-empty lists.
        std::map<std::string, std::vector<DeviceAddress>> lists;  // "raid", "csmi", "nvme", "other"
    };

    void SetUp() override
    {
        // The process id in the name keeps test processes running at the same time out of each
        // other's directories.
        dir_ = fs::temp_directory_path() / ("ostrel-adapters-" + std::to_string(::getpid()));
        // The description maps drive C to the "c" folder, so files written here appear under
        // C:\Windows\System32\drivers.
        fs::create_directories(dir_ / "c" / "Windows" / "System32" / "drivers");
    }
    void TearDown() override
    {
        // Clears the loaded machine before its files are deleted, so the next test starts from no
        // machine.
        plat::test::resetMachine();
        fs::remove_all(dir_);
    }

    // Loads the machine; `files` are (driver file name, FileVersion text).
    void load(const std::string& storage, const std::vector<std::pair<std::string, std::string>>& files = {})
    {
        // Comma-joined file entries for the description's "files" array, one per driver file.
        std::string fileList;
        for (const auto& [name, version] : files) {
            // The file's content is only a placeholder. The FileVersion the scan reads comes from
            // the description entry built next.
            std::ofstream(dir_ / "c" / "Windows" / "System32" / "drivers" / name) << "driver";
            fileList += (fileList.empty() ? "" : ",") + std::string(R"({"path":"C:\\Windows\\System32\\drivers\\)") +
                        name + R"(","fileVersion":")" + version + R"("})";
        }
        // The storage text is inserted between "storage":{ and }, so callers pass members without
        // the outer braces, and a fault member from faultOn must come before "adapters".
        std::ofstream(dir_ / "m.json") << R"({"drives":[{"letter":"C","folder":"c"}],"windowsDirectory":"C:\\Windows",)"
                                       << R"("files":[)" << fileList << R"(],"storage":{)" << storage << "}}";
        std::string error;
        // A failed ASSERT inside this void helper only returns from load; the calling test keeps
        // running against whatever machine was loaded before. The storage text is printed to help
        // find the bad JSON.
        ASSERT_TRUE(plat::test::loadMachine((dir_ / "m.json").string(), &error)) << error << "\n" << storage;
    }

    // Static because it reads only the loaded machine and the debug log, not any fixture member.
    static Scan scan()
    {
        Common::list<std::string> raid;
        Common::list<std::string> csmi;
        Common::list<std::string> nvme;
        Common::list<std::string> other;
        // The iterator's predicate decides which list an adapter goes to; the base predicate used
        // later sends everything to "other".
        StorageAdapterIterator::IteratorDiscoveryPredicate predicate;
        Scan result;
        // found counts the adapters discovered in this call; it is not the size of the lists,
        // which may already hold entries (see AMachineWithoutAdaptersAddsNothing).
        const DiscoveryCount scanned = ScanStorageAdapters(raid, csmi, nvme, other, predicate);
        result.count = static_cast<uint32_t>(scanned.found);
        result.complete = scanned.complete;
        const std::pair<const char*, Common::list<std::string>*> lists[] = {
            {"raid", &raid}, {"csmi", &csmi}, {"nvme", &nvme}, {"other", &other}};
        // The names in the table are the keys tests look up in Scan::lists.
        for (const auto& [name, list] : lists) {
            for (const std::string& text : *list) {
                DeviceAddress fields;
                ParseDeviceAddress(text, fields);
                // operator[] creates the key only on the first push, so an empty list never
                // appears in the map.
                result.lists[name].push_back(fields);
            }
        }
        return result;
    }

    fs::path dir_;
};

std::string adapter(const std::string& name, const std::string& pci, const std::string& service,
                    const std::string& rest = "")
{
    // The pci member is left out when empty, and rest is appended after the service. adapter("c0",
    // "", "ATAPI") gives {"name":"c0","service":"ATAPI"}.
    return R"({"name":")" + name + R"(",)" + (pci.empty() ? "" : pci + ",") + R"("service":")" + service + '"' +
           (rest.empty() ? "" : "," + rest) + "}";
}

// A CISS controller's driver section: slot 9, PCI 2:3.1.
std::string cissDriver(const std::string& serial, unsigned status = 1, unsigned failureCode = 0,
                       const std::string& extra = "")
{
    // The cases show status 1 reported as "OK", 2 as "FAILED", 3 as "OFFLINE" and 4 as "POWEROFF".
    // extra is spliced in right after failureCode, so it must start with a comma, as in
    // ,"segment":18. The revision array appears as "106.152.0.1024".
    return R"("ciss":{"firmware":"1.00","slot":9,"serial":")" + serial + R"(","bus":2,"device":3,"function":1,)" +
           R"("status":)" + std::to_string(status) + R"(,"failureCode":)" + std::to_string(failureCode) + extra +
           R"(,"driver":{"name":"simciss.sys","description":"Simulated controller driver","revision":[106,152,0,1024]}})";
}

// A CSMI driver section: slot 3, PCI 4:0.2, firmware 16.0-1.0, BIOS 8.37-0.0.
std::string csmiDriver(const std::string& serial, unsigned status = 1)
{
    // The firmware array [16,0,1,0] is reported as "16.0-1.0" and the BIOS array as "8.37-0.0".
    // Bus 4, device 0, function 2 gives the PCI position "FFFF040002".
    return R"("csmi":{"driver":{"name":"simsas.sys","description":"Simulated CSMI driver","revision":[2,51,7,1]},)"
           R"("controller":{"serial":")" +
           serial + R"(","slot":3,"bus":4,"device":0,"function":2,"firmware":[16,0,1,0],"bios":[8,37,0,0],"status":)" +
           std::to_string(status) + "}}";
}

// A device node whose location gives "FFFF0C0100" (bus 12 is 0C). Its driverVersion is reported
// when no driver answer supplies a version.
const std::string NodeLocation = R"("node":{"description":"Adapter node","driverVersion":"9.8.7.6","location":"PCI bus 12, device 1, function 0"})";

// The description's "faults" member: one fault on the requests of that
// command (the nth of them when nth is not 0); nothing when none is named.
std::string faultOn(const std::string& command, const std::string& action, unsigned nth = 0)
{
    // An empty command means no fault. This lets case tables write "" for the probe and still pass
    // the result to load.
    if (command.empty()) {
        return std::string();
    }
    // nth is left out when 0, so the fault matches every request of that command. The trailing
    // comma lets the member sit in front of "adapters".
    return R"("faults":[{"match":{"command":")" + command + '"' + (nth != 0 ? ",\"nth\":" + std::to_string(nth) : "") +
           R"(},"action":)" + action + "}],";
}

// Whether a request of that command since the log was cleared took an injected fault.
bool faultActed(const std::string& command)
{
    // Sees only the requests made since the last clear, so tests clear the log after load and
    // before scan.
    const auto log = plat::test::requestLog().entries();
    return std::any_of(log.begin(), log.end(),
                       [&](const sim::RequestRecord& r) { return r.command == command && !r.fault.empty(); });
}

TEST_F(AdapterScanTest, EachAdapterLandsInTheListItsServiceAndIdentityGiveIt)
{
    // Identifiers of the known controllers come from the library's own table, so the cases follow
    // the table's contents rather than fixed numbers.
    const auto& ciss = row(ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10);
    const auto& pqi = row(ATTR_VALUE_CONTROLLER_NAME_MODEL_0C20);
    const auto& sis = row(ATTR_VALUE_CONTROLLER_NAME_MODEL_0C30);
    const auto& sulvane = row(ATTR_VALUE_CONTROLLER_NAME_MODEL_0C40);
    const std::string unknownPci = R"("pci":{"vendor":"E0A2","device":"0D10","subsystemVendor":"E0B2","subsystem":"0011"})";
    const std::string sisNode = R"("sis":{"node":{"path":3,"target":0,"lun":0},"nodeIdentity":{"vendor":"SIMVEND","product":"SIMSIS VNODE","revision":"1.00","serial":"SISNODE1"}})";
    const std::string statusFault =
        R"("faults":[{"match":{"command":"CSMI GET CONTROLLER STATUS"},"action":{"kind":"returnCode","code":1}}],)";
    const std::string queryFault =
        R"("faults":[{"match":{"transport":"STORAGE_QUERY_PROPERTY"},"action":{"kind":"systemError","error":1}}],)";
    const std::string passFile = "simciss.sys";

    // One scan per case. The adapter either lands in exactly one list with the given fields, or in
    // none.
    struct Case {
        std::string what;
        std::string storage;  // the storage section's members
        // Driver files written with the machine, as (file name, FileVersion) pairs.
        std::vector<std::pair<std::string, std::string>> files;
        // Both the found count and the total number of entries across all lists must equal this.
        uint32_t count;
        std::string list;  // empty: no list holds the adapter
        // Only the fields named here are compared; all others are left unchecked.
        std::map<DeviceAddressField, std::string> fields;
    };
    // Worked values: uiNumber 7 gives "S:7", while the XQSA3 service takes slot 9 instead ("S:9").
    // Segment 18 prefixes the position as "0012" in "0012020301", where XQCISSS3 gives "0000".
    // Failure code 0x01A3 gives "FAILED:01A3". Driver revision 106.152.0.1024 becomes
    // "106.152.0.1024 Pass 2" when the driver file says Pass 2. The NVMe service "stornvme" is
    // reported uppercased. An adapter whose hardware id is not PCI counts zero.
    const std::vector<Case> cases = {
        {"a named CISS controller reaches the RAID list with its driver's answers",
         R"("adapters":[)" +
             adapter("c0", pciOf(ciss), "XQCISSS3",
                     R"("node":{"instanceId":"PCI\\VEN_E0A1&DEV_0C10&SUBSYS_0101E0B1&REV_01\\4&10&0&0010","description":"Array A","driverVersion":"9.9.9.9","uiNumber":7},)" +
                         cissDriver("CISSSERIAL1")) +
             "]",
         {}, 1, "raid",
         {{FieldPciIds, idsOf(ciss)},
          {FieldPciSubsystemIds, subsystemIdsOf(ciss)},
          {FieldBaseId, "PCI\\VEN_E0A1&DEV_0C10&SUBSYS_0101E0B1&REV_01\\4&10&0&0010"},
          {FieldNodePath, "\\\\?\\pci#ven_e0a1&dev_0c10&subsys_0101e0b1&rev_01#4&10&0&0010#{2accfe60-c130-11d2-b082-00a0c91efb8b}"},
          {FieldLocation, "S:7"},
          {FieldSerialNumber, "CISSSERIAL1"},
          {FieldStatus, "OK"},
          {FieldDriverService, "XQCISSS3"},
          {FieldDriverName, "simciss.sys"},
          {FieldDriverVersion, "106.152.0.1024"},
          {FieldControllerMode, "YES:ENABLED"},
          {FieldPciLocation, "0000020301"},
          {FieldPhysicalDrivePath, ""},
          {FieldDescription, "Array A"},
          {FieldProtocol, "0"},
          {FieldProtocolAddress, "CISS:0000000000000000"},
          {FieldKind, "ARRAY_CONTROLLER"},
          {FieldIdeChannel, ""}}},
        {"the XQSA3 service takes its slot and PCI segment from the controller",
         R"("adapters":[)" + adapter("c0", pciOf(ciss), "XQSA3", cissDriver("S2", 1, 0, R"(,"segment":18)")) + "]", {}, 1,
         "raid",
         {{FieldLocation, "S:9"}, {FieldControllerMode, "NO"}, {FieldPciLocation, "0012020301"}, {FieldStatus, "OK"}}},
        {"a failed controller without a failure code",
         R"("adapters":[)" + adapter("c0", pciOf(ciss), "XQCISSS3", cissDriver("S3", 2, 0)) + "]", {}, 1, "raid",
         {{FieldStatus, "FAILED"}, {FieldSerialNumber, ""}, {FieldPciLocation, ""}, {FieldDriverName, "simciss.sys"}}},
        {"a failed controller with failure code 0x01A3",
         R"("adapters":[)" + adapter("c0", pciOf(ciss), "XQCISSS3", cissDriver("S3", 2, 0x01A3)) + "]", {}, 1, "raid",
         {{FieldStatus, "FAILED:01A3"}}},
        {"an offline controller",
         R"("adapters":[)" + adapter("c0", pciOf(ciss), "XQCISSS3", cissDriver("S3", 3)) + "]", {}, 1, "raid",
         {{FieldStatus, "OFFLINE"}}},
        {"a powered-off controller",
         R"("adapters":[)" + adapter("c0", pciOf(ciss), "XQCISSS3", cissDriver("S3", 4)) + "]", {}, 1, "raid",
         {{FieldStatus, "POWEROFF"}}},
        {"a status probe the driver refuses leaves UNKNOWN",
         statusFault + R"("adapters":[)" + adapter("c0", pciOf(ciss), "XQCISSS3", cissDriver("S3")) + "]", {}, 1,
         "raid", {{FieldStatus, "UNKNOWN"}, {FieldDriverVersion, "106.152.0.1024"}, {FieldSerialNumber, ""}}},
        {"without the miniport property no driver request is made",
         queryFault + R"("adapters":[)" + adapter("c0", pciOf(ciss), "XQCISSS3", cissDriver("S3")) + "]", {}, 1,
         "raid", {{FieldStatus, ""}, {FieldDriverName, ""}, {FieldDriverVersion, "106.152.0.1024"}}},
        {"the all-zero serial of a CISS controller is no serial",
         R"("adapters":[)" + adapter("c0", pciOf(ciss), "XQCISSS3", cissDriver("0000000000")) + "]", {}, 1, "raid",
         {{FieldSerialNumber, ""}, {FieldStatus, "OK"}}},
        {"a PQI controller keeps the all-zero serial",
         R"("adapters":[)" + adapter("p0", pciOf(pqi), "SMARTPQI", csmiDriver("0000000000")) + "]", {}, 1, "raid",
         {{FieldSerialNumber, "0000000000"},
          {FieldProtocol, "4"},
          {FieldProtocolAddress, "CISS:0000000000000000"},
          {FieldPciLocation, "FFFF040002"},
          {FieldDriverName, "simsas.sys"},
          {FieldDriverVersion, "2.51.7.1"},
          {FieldFirmwareRevision, ""},
          {FieldKind, "ARRAY_CONTROLLER"}}},
        {"a driver file with a pass number extends the driver version",
         R"("adapters":[)" + adapter("c0", pciOf(ciss), "XQCISSS3", cissDriver("S4")) + "]",
         {{passFile, "6.4.0.64 Pass 2"}}, 1, "raid", {{FieldDriverVersion, "106.152.0.1024 Pass 2"}}},
        {"a driver file with pass 0 leaves the version",
         R"("adapters":[)" + adapter("c0", pciOf(ciss), "XQCISSS3", cissDriver("S4")) + "]",
         {{passFile, "6.4.0.64 pass 0"}}, 1, "raid", {{FieldDriverVersion, "106.152.0.1024"}}},
        {"a controller no row names is a plain adapter",
         R"("adapters":[)" + adapter("c0", unknownPci, "XQCISSS3", NodeLocation + "," + cissDriver("S5")) + "]", {}, 1,
         "other",
         {{FieldKind, "DUMB_HBA"},
          {FieldStatus, ""},
          {FieldDriverName, "XQCISSS3"},
          {FieldDriverVersion, "9.8.7.6"},
          {FieldPciLocation, "FFFF0C0100"},
          {FieldDescription, "Adapter node"},
          {FieldProtocol, ""},
          {FieldProtocolAddress, ""}}},
        {"a SULVANE controller under the ARCHBA driver is badly bound",
         R"("adapters":[)" + adapter("s0", pciOf(sulvane), "ARCHBA", NodeLocation) + "]", {}, 1, "raid",
         {{FieldStatus, "BAD_DRIVER"},
          {FieldKind, "ARRAY_CONTROLLER"},
          {FieldDriverName, "ARCHBA"},
          {FieldDriverVersion, "9.8.7.6"},
          {FieldPciLocation, "FFFF0C0100"},
          {FieldDescription, "Adapter node"},
          {FieldProtocol, ""}}},
        {"a SIS controller with its virtual node",
         R"("adapters":[)" + adapter("s0", pciOf(sis), "ARCHBA", NodeLocation + "," + sisNode) + "]", {}, 1, "raid",
         {{FieldStatus, "OK"},
          {FieldDriverName, "archba.sys"},
          {FieldDriverVersion, "9.8.7.6"},
          {FieldPciLocation, "FFFF0C0100"},
          {FieldProtocol, "2"},
          {FieldProtocolAddress, "SCSI:3:0:0"},
          {FieldParentProtocolAddress, "SCSI:3:0:0"},
          {FieldDescription, "Adapter node"}}},
        {"a SIS controller whose AACAPI probe fails is a plain adapter",
         R"("adapters":[)" +
             adapter("s0", pciOf(sis), "ARCHBA",
                     NodeLocation + "," +
                         R"("sis":{"node":{"path":3,"target":0,"lun":0},"reportsNode":false,"nodeIdentity":{"vendor":"SIMVEND","product":"SIMSIS VNODE","revision":"1.00","serial":"SISNODE1"}})") +
             "]",
         {}, 1, "other",
         {{FieldKind, "DUMB_HBA"},
          {FieldStatus, ""},
          {FieldProtocolAddress, ""},
          {FieldPciLocation, "FFFF0C0100"},
          {FieldDescription, "Adapter node"}}},
        {"a CSMI host bus adapter",
         R"("adapters":[)" + adapter("h0", unknownPci, "LSI_SAS2", NodeLocation + "," + csmiDriver("HBASERIAL")) + "]", {},
         1, "csmi",
         {{FieldKind, "CSMI_HBA"},
          {FieldStatus, "OK"},
          {FieldSerialNumber, "HBASERIAL"},
          {FieldDriverName, "simsas.sys"},
          {FieldDriverVersion, "2.51.7.1"},
          {FieldFirmwareRevision, "16.0-1.0"},
          {FieldBiosRevision, "8.37-0.0"},
          {FieldPciLocation, "FFFF040002"},
          {FieldDescription, ""},
          {FieldProtocol, ""}}},
        {"a failed host bus adapter reports no configuration",
         R"("adapters":[)" + adapter("h0", unknownPci, "LSI_SAS2", csmiDriver("HBASERIAL", 2)) + "]", {}, 1, "csmi",
         {{FieldStatus, "FAILED"}, {FieldSerialNumber, ""}, {FieldFirmwareRevision, ""}}},
        {"an NVMe device",
         R"("adapters":[)" +
             adapter("n0", R"("pci":{"vendor":"E0A3","device":"0E10","subsystemVendor":"E0A3","subsystem":"0E11"})",
                     "stornvme", NodeLocation) +
             "]",
         {}, 1, "nvme",
         {{FieldKind, "NVME_DEVICE"},
          {FieldDriverService, "STORNVME"},
          {FieldPciLocation, "FFFF0C0100"},
          {FieldDescription, "Adapter node"},
          {FieldDriverVersion, "9.8.7.6"},
          {FieldStatus, ""}}},
        {"any adapter of a service outside the table",
         R"("adapters":[)" +
             adapter("g0", "", "plainsas",
                     R"("pci":{"vendor":"E0A2","device":"0D20","subsystemVendor":"E0B2","subsystem":"0021"},"node":{"hardwareIds":["PCI\\VEN_1a2b&DEV_3c4d&SUBSYS_5e6f7a8b&REV_01"]})") +
             "]",
         {}, 1, "other",
         {{FieldPciIds, "1A2B3C4D"},
          {FieldPciSubsystemIds, "7A8B5E6F"},
          {FieldKind, "DUMB_HBA"},
          {FieldDriverName, "PLAINSAS"},
          {FieldLocation, "UNKNOWN"},
          {FieldControllerMode, "NO"}}},
        {"an adapter without a PCI id is skipped",
         R"("adapters":[)" +
             adapter("g0", "", "plainsas",
                     R"("pci":{"vendor":"E0A2","device":"0D20"},"node":{"hardwareIds":["ROOT\\SIMSTOR"]})") +
             "]",
         {}, 0, "", {}},
        {"an IDE channel takes its controller's id, description and position",
         R"("ideControllers":[{"name":"ide0","pci":{"vendor":"E0A2","device":"0D40","subsystemVendor":"E0B2","subsystem":"0041"},)"
         R"("node":{"instanceId":"PCI\\VEN_E0A2&DEV_0D40&SUBSYS_0041E0B2&REV_01\\3&11&0&F9","description":"IDE controller","location":"PCI bus 0, device 31, function 1"}}],)"
         R"("adapters":[)" +
             adapter("ch1", "", "ATAPI", R"("ide":{"controller":"ide0","channel":1})") + "]",
         {}, 1, "other",
         {{FieldPciIds, "E0A20D40"},
          {FieldPciSubsystemIds, "E0B20041"},
          {FieldBaseId, "PCI\\VEN_E0A2&DEV_0D40&SUBSYS_0041E0B2&REV_01\\3&11&0&F9"},
          {FieldDescription, "IDE controller"},
          {FieldIdeChannel, "Channel 1"},
          {FieldPciLocation, "FFFF001F01"},
          {FieldDriverService, "ATAPI"},
          {FieldDriverName, "ATAPI"},
          {FieldKind, "DUMB_HBA"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case loads its own machine into the same directory, so driver files from earlier
        // cases are still there.
        load(c.storage, c.files);
        const Scan result = scan();
        EXPECT_EQ(result.count, c.count);
        std::size_t listed = 0;
        for (const auto& [name, entries] : result.lists) {
            listed += entries.size();
            // Any entry in a list other than the expected one fails. With an empty expected list,
            // every entry fails.
            if (name != c.list) {
                EXPECT_TRUE(entries.empty()) << name;
            }
        }
        // Catches an adapter that was counted but not listed, or listed without being counted.
        EXPECT_EQ(listed, c.count);
        if (c.list.empty()) {
            // The skipped-adapter case has no entry to inspect.
            continue;
        }
        const auto found = result.lists.find(c.list);
        // The expected list must hold exactly this one adapter before its fields are read.
        ASSERT_TRUE(found != result.lists.end() && found->second.size() == 1) << c.list;
        const DeviceAddress& fields = found->second.front();
        for (const auto& [field, text] : c.fields) {
            EXPECT_EQ(fields[field], text) << "field " << field;
        }
        // Resets before the next case loads its machine.
        plat::test::resetMachine();
    }
}

TEST_F(AdapterScanTest, ASisControllerWithoutItsVirtualNodeSaysSo)
{
    const auto& sis = row(ATTR_VALUE_CONTROLLER_NAME_MODEL_0C30);
    // The sis object is left open here; the loop appends "reportsNode" and the closing brace.
    const std::string node = R"("sis":{"node":{"path":3,"target":0,"lun":0},"nodeIdentity":{"vendor":"SIMVEND","product":"SIMSIS VNODE","revision":"1.00","serial":"SISNODE1"})";
    for (const bool reportsNode : {true, false}) {
        // Cleared on each pass, so the second pass cannot see the first pass's message.
        DiscoveryMessages* messages = freshDiscoveryMessages();
        load(R"("adapters":[)" +
             adapter("s0", pciOf(sis), "ARCHBA", node + R"(,"reportsNode":)" + (reportsNode ? "true" : "false") + "}") +
             "]");
        const Scan result = scan();
        // Without the reported node, the controller leaves the RAID list, and the message below is
        // logged.
        EXPECT_EQ(result.lists.count("raid"), reportsNode ? 1u : 0u);
        EXPECT_EQ(messages->has("Virtual SEP node was not found"), !reportsNode);
        plat::test::resetMachine();
    }
}

// A SIS controller's command reply (703, features; 706, the node's address
// at payload bytes 232 to 237 of 512) that the driver returned cut short
// finds no node, as a command that fails: the controller is a plain adapter,
// never one at an address made of bytes the driver did not return.
TEST_F(AdapterScanTest, ASisCommandReplyCutShortFindsNoNode)
{
    // Expected outcome: a whole reply puts the controller in raid at SCSI:3:5:0 (path 3, target 5,
    // lun 0 from the node), while any cut reply puts it in "other" with no address.
    const auto& sis = row(ATTR_VALUE_CONTROLLER_NAME_MODEL_0C30);
    const std::string node = R"("sis":{"node":{"path":3,"target":5,"lun":0},"reportsNode":true,"nodeIdentity":{"vendor":"SIMVEND","product":"SIMSIS VNODE","revision":"1.00","serial":"SISNODE1"}})";
    const struct {
        const char* what;
        // nth counts only this adapter's AACAPI FIRMWARE COMMAND requests, so the fault picks the
        // features command or the address command.
        unsigned nth;  // of the adapter's commands: 1 features, 2 the node's address
        // The number of bytes removed from the reply's end. 512 - 235 = 277 leaves 235 payload
        // bytes, which ends inside the address at 232 to 237. 512 leaves only the header.
        unsigned cut;
        const char* list;
        const char* address;
    } cases[] = {
        {"whole", 0, 0, "raid", "SCSI:3:5:0"},
        {"features one byte short", 1, 1, "other", ""},
        {"the address one byte short", 2, 1, "other", ""},
        {"the address three bytes short", 2, 3, "other", ""},
        {"cut inside the address", 2, 512 - 235, "other", ""},
        {"the header only", 2, 512, "other", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fault =
            c.cut == 0 ? std::string()
                       : faultOn("AACAPI FIRMWARE COMMAND",
                                 R"({"kind":"shortAnswer","bytes":)" + std::to_string(c.cut) + "}", c.nth);
        load(fault + R"("adapters":[)" + adapter("s0", pciOf(sis), "ARCHBA", NodeLocation + "," + node) + "]");
        // Cleared after load so that faultActed sees only the scan's requests.
        plat::test::requestLog().clear();
        const Scan result = scan();
        // The expected list must exist and hold the single adapter before its fields are read.
        ASSERT_EQ(result.lists.count(c.list), 1u);
        ASSERT_EQ(result.lists.at(c.list).size(), 1u);
        DeviceAddress fields = result.lists.at(c.list)[0];
        EXPECT_EQ(fields[FieldProtocolAddress], c.address);
        // A cut case passes only if the fault really shortened a reply; otherwise the case would
        // prove nothing.
        EXPECT_TRUE(c.cut == 0 || faultActed("AACAPI FIRMWARE COMMAND"));
        plat::test::resetMachine();
    }
}

// A scan is complete only when the driver answered every probe it was sent
// whole: one it refused leaves its fields as they were, and the scan says
// so. A reply it returned short of both its buffer and the length its
// header gives is cut: it names and versions nothing, as a refused probe.
// The standard configuration reply is 208 bytes, its serial number at 80,
// firmware and BIOS revisions at 162 and 170; the maker's is 196 bytes,
// serial at 80. The driver information (204 bytes) names the driver at 28
// and versions it at 190 to 197: cut, the driver keeps the version its
// device node gives. The controller status (64 bytes) gives the status at
// 28: cut, the status stays unknown.
TEST_F(AdapterScanTest, AProbeTheDriverRefusesOrCutsShortLeavesTheScanIncomplete)
{
    // Worked cuts, each leaving the reply's length minus the cut: 208 - 84 leaves 84 bytes, four
    // of them inside the serial at 80. 208 - 165 leaves three bytes of the firmware revision at
    // 162. 208 - 28 leaves the header only. cut(12) leaves 192 bytes of driver information, ending
    // inside the version at 190 to 197. 204 - 40 leaves 40, inside the name at 28. 64 - 29 leaves
    // 29 bytes, cut inside the status at 28.
    const auto& ciss = row(ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10);
    const std::string csmiPci = R"("pci":{"vendor":"E0A2","device":"0D10","subsystemVendor":"E0B2","subsystem":"0011"})";
    const std::string cissAdapter = adapter("c0", pciOf(ciss), "XQCISSS3", cissDriver("S1"));
    const std::string csmiAdapter = adapter("h0", csmiPci, "LSI_SAS2", csmiDriver("HBASERIAL"));
    // The same, with a device node that versions the driver 9.8.7.6.
    const std::string cissNodeAdapter = adapter("c0", pciOf(ciss), "XQCISSS3", NodeLocation + "," + cissDriver("S1"));
    const std::string csmiNodeAdapter = adapter("h0", csmiPci, "LSI_SAS2", NodeLocation + "," + csmiDriver("HBASERIAL"));
    const std::string refused = R"({"kind":"returnCode","code":1})";
    const auto cut = [](unsigned bytes) { return R"({"kind":"shortAnswer","bytes":)" + std::to_string(bytes) + "}"; };
    // The failed-controller case stays complete: the configuration is never asked, so its fault
    // never acts.
    const struct {
        const char* what;
        std::string adapter;
        const char* probe;   // the probe the fault acts on; none when empty
        std::string action;
        bool complete;
        // serial and firmware are checked together; a null serial skips both.
        const char* serial;  // and the firmware revision; not looked at when null
        const char* firmware;
        // Default member initializers let the shorter rows leave the driver version and status
        // unchecked.
        const char* driverVersion = nullptr;  // and the status; not looked at when null
        const char* status = nullptr;
    } cases[] = {
        {"a controller answering every probe", cissAdapter, "", "", true, "S1", ""},
        {"a controller's driver information", cissAdapter, "CSMI GET DRIVER INFO", refused, false, nullptr, nullptr},
        {"a controller's status", cissAdapter, "CSMI GET CONTROLLER STATUS", refused, false, nullptr, nullptr},
        {"a controller's configuration", cissAdapter, "CSMI GET CONTROLLER CONFIGURATION", refused, false, "", ""},
        {"a failed controller, whose configuration is not asked",
         adapter("c0", pciOf(ciss), "XQCISSS3", cissDriver("S1", 2)), "CSMI GET CONTROLLER CONFIGURATION", refused,
         true, nullptr, nullptr},
        {"an adapter answering every probe", csmiAdapter, "", "", true, "HBASERIAL", "16.0-1.0"},
        {"an adapter's configuration", csmiAdapter, "CSMI GET CONTROLLER CONFIG", refused, false, "", ""},
        {"a controller's configuration one byte short", cissAdapter, "CSMI GET CONTROLLER CONFIGURATION", cut(1),
         false, "", ""},
        {"a controller's configuration cut inside the serial number", cissAdapter,
         "CSMI GET CONTROLLER CONFIGURATION", cut(196 - 84), false, "", ""},
        {"an adapter's configuration one byte short", csmiAdapter, "CSMI GET CONTROLLER CONFIG", cut(1), false, "",
         ""},
        {"three bytes short", csmiAdapter, "CSMI GET CONTROLLER CONFIG", cut(3), false, "", ""},
        {"cut inside the serial number", csmiAdapter, "CSMI GET CONTROLLER CONFIG", cut(208 - 84), false, "", ""},
        {"cut inside the firmware revision", csmiAdapter, "CSMI GET CONTROLLER CONFIG", cut(208 - 165), false, "",
         ""},
        {"the header only", csmiAdapter, "CSMI GET CONTROLLER CONFIG", cut(208 - 28), false, "", ""},
        {"an adapter answering every probe: its driver and status", csmiNodeAdapter, "", "", true, nullptr, nullptr,
         "2.51.7.1", "OK"},
        {"an adapter's driver information one byte short", csmiNodeAdapter, "CSMI GET DRIVER INFO", cut(1), false,
         nullptr, nullptr, "9.8.7.6", "OK"},
        {"an adapter's driver information cut inside the revision", csmiNodeAdapter, "CSMI GET DRIVER INFO", cut(12),
         false, nullptr, nullptr, "9.8.7.6", "OK"},
        {"a controller's driver information cut inside the name", cissNodeAdapter, "CSMI GET DRIVER INFO",
         cut(204 - 40), false, nullptr, nullptr, "9.8.7.6", "OK"},
        {"a controller's status one byte short", cissAdapter, "CSMI GET CONTROLLER STATUS", cut(1), false, nullptr,
         nullptr, "106.152.0.1024", "UNKNOWN"},
        {"a controller's status cut inside the status", cissAdapter, "CSMI GET CONTROLLER STATUS", cut(64 - 29), false,
         nullptr, nullptr, "106.152.0.1024", "UNKNOWN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty probe yields no fault member, so the control cases load a fault-free machine.
        load(faultOn(c.probe, c.action) + R"("adapters":[)" + c.adapter + "]");
        plat::test::requestLog().clear();
        const Scan result = scan();
        EXPECT_EQ(result.count, 1u);
        EXPECT_EQ(result.complete, c.complete);
        // Fields are read only when a case names values to compare.
        if (c.serial != nullptr || c.driverVersion != nullptr) {
            // Exactly one key, because scan creates keys only for lists with entries.
            ASSERT_EQ(result.lists.size(), 1u);
            ASSERT_EQ(result.lists.begin()->second.size(), 1u);
            DeviceAddress fields = result.lists.begin()->second[0];
            if (c.serial != nullptr) {
                EXPECT_EQ(fields[FieldSerialNumber], c.serial);
                EXPECT_EQ(fields[FieldFirmwareRevision], c.firmware);
            }
            if (c.driverVersion != nullptr) {
                EXPECT_EQ(fields[FieldDriverVersion], c.driverVersion);
                EXPECT_EQ(fields[FieldStatus], c.status);
            }
        }
        // Complete cases have no fault to check. Every incomplete case must show its fault acting
        // on the named probe.
        EXPECT_TRUE(c.complete || faultActed(c.probe)) << "the fault acted";
        plat::test::resetMachine();
    }
}

TEST_F(AdapterScanTest, TheAllowedListAndTheGenericSwitchDecideWhatACissControllerIs)
{
    const auto& ciss = row(ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10);
    const std::string unknownPci = R"("pci":{"vendor":"E0A2","device":"0D10","subsystemVendor":"E0B2","subsystem":"0011"})";
    load(R"("adapters":[)" + adapter("c0", pciOf(ciss), "XQCISSS3", cissDriver("A")) + "," +
         adapter("u0", unknownPci, "XQCISSS3", cissDriver("B")) + "]");
    // The map iterates lists by name, "other" before "raid", and each list's entries in order.
    const auto kinds = [](const Scan& result) {
        std::vector<std::string> found;
        for (const auto& [list, entries] : result.lists) {
            for (const DeviceAddress& fields : entries) {
                found.push_back(list + " " + fields[FieldPciIds] + " " + fields[FieldKind]);
            }
        }
        return found;
    };
    const std::string known = "E0A10C10";
    const std::string unknown = "E0A20D10";
    // By default the table-known controller is an array controller, and the one with unknown
    // identifiers is a plain adapter, even though both use the same service.
    EXPECT_EQ(kinds(scan()), (std::vector<std::string>{"other " + unknown + " DUMB_HBA", "raid " + known + " ARRAY_CONTROLLER"}));

    // The allowed list is process-wide state; with the name code added, the known controller falls
    // back to a plain adapter too.
    Core::SysMod::GetAllowedControllerList().add(ciss.nameCode);  // refused while the mask type is "disabled"
    EXPECT_EQ(kinds(scan()), (std::vector<std::string>{"other " + known + " DUMB_HBA", "other " + unknown + " DUMB_HBA"}));
    // Cleared so that later scans and tests see the default list again.
    Core::SysMod::GetAllowedControllerList().clear();

    // With the switch set, the controller with unknown identifiers is also taken as an array
    // controller.
    Operations::GenericControllerSwitch = 1;
    EXPECT_EQ(kinds(scan()),
              (std::vector<std::string>{"raid " + known + " ARRAY_CONTROLLER", "raid " + unknown + " ARRAY_CONTROLLER"}));
    // A global, reset here so that later tests see the default.
    Operations::GenericControllerSwitch = 0;
}

TEST_F(AdapterScanTest, ListsFollowTheInterfaceOrder)
{
    const auto& ciss = row(ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10);
    const auto& any = row(ATTR_VALUE_CONTROLLER_NAME_MODEL_0C01);
    const std::string plain = R"("pci":{"vendor":"E0A2","device":"0D20","subsystemVendor":"E0B2","subsystem":"0021"})";
    // Plain adapters and controllers alternate in the description, and the service name is spelled
    // two ways; both spellings land in "other".
    load(R"("adapters":[)" + adapter("g1", plain, "plainsas", R"("node":{"description":"first"})") + "," +
         adapter("c1", pciOf(ciss), "XQCISSS3", R"("node":{"description":"ctrl one"},)" + cissDriver("A")) + "," +
         adapter("g2", plain, "PlainSAS", R"("node":{"description":"second"})") + "," +
         adapter("c2", pciOf(any), "XQCISSS3", R"("node":{"description":"ctrl two"},)" + cissDriver("B")) + "]");
    const Scan result = scan();
    EXPECT_EQ(result.count, 4u);
    std::vector<std::string> raid;
    std::vector<std::string> other;
    for (const DeviceAddress& fields : result.lists.at("raid")) {
        raid.push_back(fields[FieldDescription]);
    }
    for (const DeviceAddress& fields : result.lists.at("other")) {
        other.push_back(fields[FieldDescription]);
    }
    // Each list keeps the order of the description, whatever the other lists hold.
    EXPECT_EQ(raid, (std::vector<std::string>{"ctrl one", "ctrl two"}));
    EXPECT_EQ(other, (std::vector<std::string>{"first", "second"}));
}

TEST_F(AdapterScanTest, AMachineWithoutAdaptersAddsNothing)
{
    load(R"("adapters":[])");
    Common::list<std::string> raid;
    Common::list<std::string> csmi;
    Common::list<std::string> nvme;
    Common::list<std::string> other;
    // The scan only appends: an entry already in a list stays, and found counts only new adapters.
    other.push_back("kept");
    StorageAdapterIterator::IteratorDiscoveryPredicate predicate;
    EXPECT_EQ(ScanStorageAdapters(raid, csmi, nvme, other, predicate).found, 0);
    EXPECT_EQ(raid.size() + csmi.size() + nvme.size(), 0u);
    EXPECT_EQ(other.size(), 1u);
}


TEST_F(AdapterScanTest, TheBasePredicateMakesEveryAdapterAPlainOne)
{
    std::string error;
    // Loads the shared example machine instead of a generated one; the fixture's directory is
    // still created and removed.
    ASSERT_TRUE(plat::test::loadMachine(systemtest::exampleMachinePath(), &error)) << error;
    Common::list<std::string> raid;
    Common::list<std::string> csmi;
    Common::list<std::string> nvme;
    Common::list<std::string> other;
    // The base discovery predicate sorts nothing out, so all ten adapters of the example machine
    // end up in "other".
    Interface::SysMod::Discovery::StorageAdapterDiscoveryPredicate predicate;
    EXPECT_EQ(ScanStorageAdapters(raid, csmi, nvme, other, predicate).found, 10);
    EXPECT_EQ(other.size(), 10u);
    for (const std::string& text : other) {
        DeviceAddress fields;
        ParseDeviceAddress(text, fields);
        EXPECT_EQ(fields[FieldKind], "DUMB_HBA") << fields[FieldDriverService];
        // With no driver probe, the driver name falls back to the service, and the status stays
        // empty.
        EXPECT_EQ(fields[FieldDriverName], fields[FieldDriverService]);
        EXPECT_EQ(fields[FieldStatus], "");
    }
}

TEST_F(AdapterScanTest, EveryAdapterOfTheSampleMachineLandsInTheListItsServiceAndIdentityGiveIt)
{
    // The sink is cleared before loading, so the check below sees only messages from this load and
    // scan.
    DiscoveryMessages* messages = freshDiscoveryMessages();
    std::string error;
    ASSERT_TRUE(plat::test::loadMachine(systemtest::exampleMachinePath(), &error)) << error;
    Scan result = scan();
    EXPECT_EQ(result.count, 10u);

    // Service, kind and status of each list's entries, in list order.
    const auto entries = [&](const std::string& list) {
        std::vector<std::string> found;
        for (const DeviceAddress& fields : result.lists[list]) {
            found.push_back(fields[FieldDriverService] + " " + fields[FieldKind] + " " + fields[FieldStatus]);
        }
        return found;
    };
    EXPECT_EQ(entries("raid"), (std::vector<std::string>{"SMARTPQI ARRAY_CONTROLLER OK", "ARCHBA ARRAY_CONTROLLER OK",
                                                         "XQCISSS3 ARRAY_CONTROLLER OK", "XQCISSS3 ARRAY_CONTROLLER OK"}));
    EXPECT_EQ(entries("csmi"), (std::vector<std::string>{"LSI_SAS2 CSMI_HBA OK"}));
    EXPECT_EQ(entries("nvme"), (std::vector<std::string>{"STORNVME NVME_DEVICE "}));
    EXPECT_EQ(entries("other"),
              (std::vector<std::string>{"PLAINSAS DUMB_HBA ", "BASICSAS DUMB_HBA ", "STORAHCI DUMB_HBA ",
                                        "ATAPI DUMB_HBA "}));

    const std::pair<const char*, const char*> announced[] = {
        {"raid", "Discovered Veldraid/HBA Controller"},
        {"csmi", "Discovered CSMI HBA Controller"},
        {"nvme", "Discovered NVME Device"},
    };
    // Every entry in the raid, csmi and nvme lists must have been announced with its base id, node
    // path and service. Entries in "other" are not announced.
    for (const auto& [list, message] : announced) {
        for (const DeviceAddress& fields : result.lists[list]) {
            EXPECT_TRUE(messages->has(std::string(message) + ". BaseID: " + fields[FieldBaseId] + ". Node: " +
                                      fields[FieldNodePath] + ". Driver ID: " + fields[FieldDriverService]))
                << fields[FieldDriverService];
        }
    }
    // The example machine's SIS controller reports its node, so the missing-node message must be
    // absent.
    EXPECT_FALSE(messages->has("Virtual SEP node was not found"));
}

}  // namespace
