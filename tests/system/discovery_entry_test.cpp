// The discovery entry points on the sample machine: a fresh scan for every
// caller while the command cache is off, copies of the first result while it
// is on.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "example_machine.h"
#include "platform/win32.h"
#include "velk/system/AdapterDiskList.h"
#include "velk/system/CommandCache.h"
#include "velk/system/DiscoveryEntryPoints.h"
#include "velk/system/StorageAdapterIterator.h"
#include "velk/system/StorageAdapterScan.h"

namespace {

using namespace systemtest;
using namespace Core::SysMod;
using Interface::SysMod::Discovery::EnStorageAdapterType;
using Interface::SysMod::Discovery::StorageAdapterDiscoveryPredicate;

// Takes no adapter.
class RefuseAll : public StorageAdapterDiscoveryPredicate {
public:
    // Refusing every adapter leaves a scan with this predicate empty, so lists filled anyway must
    // have come from a kept earlier scan.
    bool Classify(const DeviceAddress&, EnStorageAdapterType&) override { return false; }
};

std::vector<std::string> texts(const Common::list<std::string>& list) {
    return std::vector<std::string>(list.begin(), list.end());
}

// Parses the address and returns one field; an empty protocol address comes back empty.
std::string field(const std::string& address, DeviceAddressField index) {
    DeviceAddress fields;
    ParseDeviceAddress(address, fields);
    return fields[index];
}

// Runs DiscoverStorageAdapters with the given predicate; all() returns the lists in the order
// raid, CSMI, NVMe, other.
struct Lists {
    Common::list<std::string> raid, csmi, nvme, other;

    explicit Lists(StorageAdapterDiscoveryPredicate& predicate) {
        DiscoverStorageAdapters(raid, csmi, nvme, other, predicate);
    }
    std::vector<std::vector<std::string>> all() const { return {texts(raid), texts(csmi), texts(nvme), texts(other)}; }
};

// Same order as Lists::all, so an iterator's lists and a direct discovery's lists compare
// directly.
std::vector<std::vector<std::string>> all(const StorageAdapterIterator& adapters) {
    return {texts(adapters.raidControllers), texts(adapters.csmiAdapters), texts(adapters.nvmeDevices),
            texts(adapters.otherAdapters)};
}

// The cache is switched off before the base SetUp and again at TearDown, so every test starts with
// it off and none passes it on.
class DiscoveryEntries : public ExampleMachine {
protected:
    void SetUp() override {
        SetCommandCacheEnabled(false);
        ExampleMachine::SetUp();
    }
    void TearDown() override { SetCommandCacheEnabled(false); }

    // Returns the number of requests since the last call and clears the log, so each call measures
    // one step.
    static size_t sent() {
        const size_t count = plat::test::requestLog().size();
        plat::test::requestLog().clear();
        return count;
    }

    // The sample machine's adapter of a driver service, from a fresh scan.
    static std::string adapter(const std::string& service) {
        StorageAdapterIterator::IteratorDiscoveryPredicate named;
        Common::list<std::string> raid, csmi, nvme, other;
        ScanStorageAdapters(raid, csmi, nvme, other, named);
        for (const auto* list : {&raid, &csmi, &nvme, &other}) {
            for (const std::string& address : *list) {
                if (field(address, FieldDriverService) == service) {
                    return address;
                }
            }
        }
        // With no adapter of that service the test fails and the empty address is returned.
        ADD_FAILURE() << "no adapter " << service;
        return std::string();
    }
};

TEST_F(DiscoveryEntries, WithTheCacheOffEveryCallerScansWithItsOwnPredicate) {
    StorageAdapterIterator first;
    // Constructing the iterator ran a scan, which sends requests.
    EXPECT_GT(sent(), 0u);
    EXPECT_EQ(first.raidControllers.size(), 4u);
    RefuseAll refuse;
    const Lists refused(refuse);
    // Four empty lists show the refusing predicate was used rather than the first scan's result.
    EXPECT_EQ(refused.all(), (std::vector<std::vector<std::string>>(4)));
    StorageAdapterIterator second;
    EXPECT_GT(sent(), 0u);
    // The second iterator scans again and finds the same lists.
    EXPECT_EQ(all(second), all(first));
    for (const std::string& controller : first.raidControllers) {
        // While the cache is off, no controller gets an entry.
        EXPECT_FALSE(HasDeviceCache(controller));
    }
}

TEST_F(DiscoveryEntries, WithTheCacheOnLaterCallersGetTheFirstScansLists) {
    SetCommandCacheEnabled(true);
    // With the default on, entries are made already enabled.
    SetDeviceCacheDefault(true);
    StorageAdapterIterator first;
    EXPECT_GT(sent(), 0u);
    ASSERT_EQ(first.raidControllers.size(), 4u);
    for (const std::string& controller : first.raidControllers) {
        EXPECT_TRUE(HasDeviceCache(controller));
        EXPECT_TRUE(IsDeviceCacheEnabled(controller));
    }
    // Only RAID controllers get entries; CSMI adapters get none.
    for (const std::string& adapter : first.csmiAdapters) {
        EXPECT_FALSE(HasDeviceCache(adapter));
    }
    RefuseAll refuse;
    const Lists copy(refuse);
    // No requests and the first scan's lists, even through a refusing predicate: while the cache
    // is on, the predicate is never consulted.
    EXPECT_EQ(sent(), 0u);
    EXPECT_EQ(copy.all(), all(first));
}

TEST_F(DiscoveryEntries, SwitchingTheCacheOffAndOnScansAgainAndMakesTheEntriesAgain) {
    SetCommandCacheEnabled(true);
    StorageAdapterIterator first;
    const std::string controller = *first.raidControllers.begin();
    ASSERT_TRUE(HasDeviceCache(controller));
    EXPECT_FALSE(IsDeviceCacheEnabled(controller));  // the default was off
    SetCommandCacheEnabled(false);
    // Switching the cache off drops the entries.
    EXPECT_FALSE(HasDeviceCache(controller));
    SetCommandCacheEnabled(true);
    SetDeviceCacheDefault(true);
    // Drains the count before the next scan is measured.
    sent();
    StorageAdapterIterator second;
    // The first scan after switching back on sends requests again and recreates the entries, now
    // enabled because the default changed.
    EXPECT_GT(sent(), 0u);
    EXPECT_EQ(all(second), all(first));
    EXPECT_TRUE(IsDeviceCacheEnabled(controller));
    StorageAdapterIterator third;
    // The third iterator is served from the kept scan.
    EXPECT_EQ(sent(), 0u);
}

// Each discovery behind an adapter, its result printed.
struct Discovery {
    const char* what;
    const char* service;
    std::function<std::string(const std::string&)> run;
};

// Prints "kind=protocol address;" for each device, in the map's order of kinds, for example
// "0=CISS:0000000000000001;".
std::string physical(const std::string& controller) {
    Common::map<unsigned short, Common::list<std::string>> byKind;
    DiscoverPhysicalDevices(controller, byKind);
    std::string out;
    for (const auto& kind : byKind) {
        for (const std::string& address : kind.second) {
            out += std::to_string(kind.first) + "=" + field(address, FieldProtocolAddress) + ";";
        }
    }
    return out;
}

// Prints external devices first, then numbered logical drives in number order.
std::string logical(const std::string& controller) {
    Common::list<std::string> external;
    Common::map<unsigned short, std::string> numbers;
    DiscoverLogicalDevices(controller, external, numbers);
    std::string out;
    for (const std::string& address : external) {
        out += "external=" + field(address, FieldProtocolAddress) + ";";
    }
    for (const auto& number : numbers) {
        out += std::to_string(number.first) + "=" + field(number.second, FieldProtocolAddress) + ";";
    }
    return out;
}

// Prints each disk's physical drive path followed by ";".
std::string disks(const std::string& adapter) {
    const AdapterDiskList list(adapter);
    std::string out;
    for (const std::string& address : list.disks) {
        out += field(address, FieldPhysicalDrivePath) + ";";
    }
    return out;
}

TEST_F(DiscoveryEntries, DiscoveriesBehindAnAdapterAreKeptInItsEnabledEntry) {
    const std::vector<Discovery> discoveries = {
        {"physical devices", "XQCISSS3", physical},
        {"logical devices", "XQCISSS3", logical},
        {"disks", "PLAINSAS", disks},
    };
    for (const Discovery& d : discoveries) {
        SCOPED_TRACE(d.what);
        // Finding the adapter scans and sends requests; the sent() call below drains them.
        const std::string address = adapter(d.service);
        SetCommandCacheEnabled(false);
        sent();
        const std::string fresh = d.run(address);
        EXPECT_NE(fresh, "");
        const size_t freshSent = sent();
        EXPECT_GT(freshSent, 0u);
        // With the cache off, a second run sends the same number of requests again.
        EXPECT_EQ(d.run(address), fresh);
        EXPECT_EQ(sent(), freshSent);

        // An entry that is not enabled keeps nothing.
        SetCommandCacheEnabled(true);
        // Makes an entry for the adapter; until it is enabled, each run still costs the full count
        // of requests.
        AddDeviceCache(address);
        EXPECT_EQ(d.run(address), fresh);
        EXPECT_EQ(sent(), freshSent);

        SetDeviceCacheEnabled(address, true);
        // The first run with the entry enabled fills it at the full cost, and the next is served
        // with no requests.
        EXPECT_EQ(d.run(address), fresh);
        EXPECT_EQ(sent(), freshSent);
        EXPECT_EQ(d.run(address), fresh);
        EXPECT_EQ(sent(), 0u);

        // Dropping the entry's data runs the discovery again.
        InvalidateDeviceCache(address);
        // After the entry's data is dropped, the refill costs the full count again.
        EXPECT_EQ(d.run(address), fresh);
        EXPECT_EQ(sent(), freshSent);
    }
}

// A discovery that a failed or refused request cut short serves its caller
// but is not kept in the entry: the next caller asks again, and what it
// reads whole is kept.
TEST_F(DiscoveryEntries, ADiscoveryCutShortIsNotKept) {
    const struct {
        Discovery discovery;
        const char* command;  // its first request of that name fails
        sim::FaultAction action;
    } cases[] = {
        {{"physical devices", "XQCISSS3", physical}, "REPORT PHYSICAL LUNS", unitAttention()},
        {{"logical devices", "XQCISSS3", logical}, "REPORT LOGICAL LUNS", unitAttention()},
        {{"disks", "PLAINSAS", disks}, "DEVICE NUMBER", systemError(ERROR_IO_DEVICE)},
    };
    for (const auto& c : cases) {
        const Discovery& d = c.discovery;
        SCOPED_TRACE(d.what);
        const std::string address = adapter(d.service);
        SetCommandCacheEnabled(false);
        // The result with the cache off is the reference for a whole read.
        const std::string fresh = d.run(address);
        SetCommandCacheEnabled(true);
        AddDeviceCache(address);
        SetDeviceCacheEnabled(address, true);
        // Drains setup traffic so each count below covers one run.
        sent();

        sim::FaultMatch match;
        match.command = c.command;
        match.nth = 1;
        // Only the first request of that command name fails.
        inject(match, c.action);
        // The cut-short run still returns its partial result to the caller but keeps nothing.
        EXPECT_NE(d.run(address), fresh);
        EXPECT_GT(sent(), 0u);
        // The next run reads whole and sends requests again; only the run after it is served from
        // the entry.
        EXPECT_EQ(d.run(address), fresh);
        EXPECT_GT(sent(), 0u);
        EXPECT_EQ(d.run(address), fresh);
        EXPECT_EQ(sent(), 0u);
        // Clears the faults so the next case starts without them.
        plat::test::faults().clear();
    }
}

// An adapter scan with a probe the driver refused is kept for no later
// caller, and its controllers get no entries until a scan is read whole.
TEST_F(DiscoveryEntries, AnAdapterScanWithARefusedProbeIsNotKept) {
    SetCommandCacheEnabled(true);
    SetDeviceCacheDefault(true);
    sim::FaultMatch status;
    status.command = "CSMI GET CONTROLLER STATUS";
    status.nth = 1;
    sim::FaultAction refused;
    refused.kind = sim::FaultAction::Kind::ReturnCode;
    refused.error = 1;
    // Only the first GET CONTROLLER STATUS is refused, so only the first scan is cut short.
    inject(status, refused);
    StorageAdapterIterator first;
    EXPECT_GT(sent(), 0u);
    // A scan cut short makes no entries for its controllers.
    for (const std::string& controller : first.raidControllers) {
        EXPECT_FALSE(HasDeviceCache(controller));
    }
    StorageAdapterIterator second;
    EXPECT_GT(sent(), 0u);
    // The refused probe changed the first scan's lists, so the whole second scan differs from it.
    EXPECT_NE(all(second), all(first));
    for (const std::string& controller : second.raidControllers) {
        EXPECT_TRUE(HasDeviceCache(controller));
    }
    StorageAdapterIterator third;
    EXPECT_EQ(sent(), 0u);
    // The third iterator is served from the second scan, the first one read whole.
    EXPECT_EQ(all(third), all(second));
}

// An existing number keeps its reported address; only a missing number gets "BMIC:<number>", and
// neither case sends a request.
TEST_F(DiscoveryEntries, ALogicalDriveGetsABMICAddressOnlyWhenItHasNone) {
    const std::string controller = adapter("XQCISSS3");
    sent();
    Common::map<unsigned short, std::string> numbers;
    numbers[3] = "reported";
    AddBMICLogicalDrive(controller, 3, numbers);
    EXPECT_EQ(numbers.size(), 1u);
    EXPECT_EQ(numbers[3], "reported");
    AddBMICLogicalDrive(controller, 4, numbers);
    EXPECT_EQ(numbers.size(), 2u);
    EXPECT_EQ(field(numbers[4], FieldProtocolAddress), "BMIC:4");
    EXPECT_EQ(sent(), 0u);
}

TEST_F(DiscoveryEntries, OnlyAnArrayControllerGetsAPlaceholderForADeviceNumber) {
    Common::list<std::string> addresses;
    addresses.push_back("earlier");
    // LSI_SAS2 is refused and the list keeps only its earlier entry.
    EXPECT_FALSE(DiscoverControllerPhysicalDevice(adapter("LSI_SAS2"), 12, addresses));
    EXPECT_EQ(texts(addresses), std::vector<std::string>{"earlier"});
    EXPECT_TRUE(DiscoverControllerPhysicalDevice(adapter("XQCISSS3"), 12, addresses));
    ASSERT_EQ(addresses.size(), 2u);
    // The placeholder goes after the earlier entry, with protocol 9 and the device number 12.
    EXPECT_EQ(field(*++addresses.begin(), FieldProtocol), "9");
    EXPECT_EQ(field(*++addresses.begin(), FieldDeviceNumber), "12");
}

}  // namespace

namespace {

// What the sample machine shows through the entry points: each adapter's
// devices, logical drives and disks, by the adapter's driver service (two
// controllers of one driver show both their lists).
TEST_F(DiscoveryEntries, TheSampleMachinesAdaptersShowTheirDevicesAndDisks) {
    const StorageAdapterIterator adapters;
    std::map<std::string, std::string> found;
    for (const auto* list : {&adapters.raidControllers, &adapters.csmiAdapters, &adapters.nvmeDevices,
                             &adapters.otherAdapters}) {
        for (const std::string& adapter : *list) {
            const std::string service = field(adapter, FieldDriverService);
            // Results are appended per driver service, so two controllers of one driver both show
            // in one string.
            found[service] += "physical " + physical(adapter) + " logical " + logical(adapter) + " disks " +
                             disks(adapter);
        }
    }
    // Each fragment must appear somewhere in its service's string; STORNVME lists none, but its
    // service must still be found.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"XQCISSS3", {"0=CISS:0000000000000001;", "1=CISS:0000000000000201;", "6=CISS:0000000000000301;",
                      "logical 0=CISS:0000004000000000;", "disks \\\\.\\PhysicalDrive1;"}},
        {"ARCHBA", {"0=CISS:0000000000000501;"}},
        {"LSI_SAS2", {"0=CSMI:0:5000C500000000A1;", "0=CSMI:1:5000C500000000B1;", "5=CSMI:1:500605B0000000FF;",
                      "6=CSMI:1:500605B0000000FE;"}},
        {"PLAINSAS", {"disks \\\\.\\PhysicalDrive0;"}},
        {"BASICSAS", {"disks \\\\.\\PhysicalDrive6;"}},
        {"STORAHCI", {"disks \\\\.\\PhysicalDrive2;"}},
        {"ATAPI", {"disks \\\\.\\PhysicalDrive3;"}},
        {"SMARTPQI", {"0=CISS:0000004000000001;"}},
        {"STORNVME", {}},
    };
    // No service turns up beyond the expected ones.
    EXPECT_EQ(found.size(), expected.size());
    for (const auto& [service, parts] : expected) {
        ASSERT_EQ(found.count(service), 1u) << service;
        for (const std::string& part : parts) {
            EXPECT_NE(found[service].find(part), std::string::npos) << service << ": " << found[service];
        }
    }
}

}  // namespace
