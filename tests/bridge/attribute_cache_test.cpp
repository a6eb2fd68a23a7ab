// The attribute cache over the bridge on the example machine: what it keeps,
// what it fetches again, how a host bus adapter's type reads through it, what
// the refreshes drop, its dump and its statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cache_machine.h"
#include "sim/request_log.h"

namespace {

using bridgetest::kCtrl0;
using bridgetest::kCtrl0Bay0;
using bridgetest::kCtrl0Bay1;
using bridgetest::Cache;

// hba0 (CSMI), nvme0 and sas0 (generic) of the example machine, and the SAS
// solid-state drive on hba0's own phys.
constexpr const char* kCsmiHba = "HBA:2405799005";
constexpr const char* kNvmeHba = "HBA:774406780";
constexpr const char* kGenericHba = "HBA:3690089743";
constexpr const char* kCsmiHbaDrive = "NONQJPD:5000C500000000A1";
// hba0's SAS disk behind its expander, and ahci0's ATA disk.
constexpr const char* kExpanderDrive = "NONQJPD:5000C500000000B1";
constexpr const char* kAtaDrive = "NONQJPD:ATA0000001";

// The five counts of the statistics text.
struct Statistics {
    uint64_t devices = 0;
    uint64_t attributes = 0;
    uint64_t bytes = 0;
    uint64_t hits = 0;
    uint64_t misses = 0;
};

Statistics readStatistics(Cache& cache)
{
    const std::string text = cache.printCacheStatistics();
    Statistics counts;
    uint64_t* fields[] = {&counts.devices, &counts.attributes, &counts.bytes, &counts.hits, &counts.misses};
    size_t line = 0;
    for (uint64_t* field : fields) {
        const size_t end = text.find('\n', line);
        EXPECT_NE(end, std::string::npos) << text;
        if (end == std::string::npos) break;
        *field = std::stoull(text.substr(line + 32, end - line - 32));
        line = end + 1;
    }
    return counts;
}

// The cache over the whole example machine, re-enumerated and empty.
class AttributeCache : public bridgetest::CacheMachine {
protected:
    void SetUp() override
    {
        CacheMachine::SetUp();
        if (HasFatalFailure()) return;
        cache_->reenumerateAll();
        commandLog_.clear();
        hostLog_.clear();
        plat::test::requestLog().clear();
    }
};

TEST_F(AttributeCache, CreateMakesTheProcessWideInterface)
{
    EXPECT_EQ(storageInterfaceObject(), cache_);
    EXPECT_EQ(getStorageInterfaceObject(), cache_);
}

TEST_F(AttributeCache, NonEmptyValuesAreKeptAndEmptyOnesFetchedAgain)
{
    Cache& c = cache();
    const std::string model = c.getAttribute(kCtrl0Bay0, c.PhysicalDriveAttrModel);
    ASSERT_FALSE(model.empty());
    EXPECT_EQ(model, c.hal::StorageApiVelk::getAttribute(kCtrl0Bay0, c.PhysicalDriveAttrModel));
    EXPECT_EQ(c.getAttribute(kCtrl0Bay0, c.PhysicalDriveAttrModel), model);
    Statistics counts = readStatistics(c);
    EXPECT_EQ(counts.hits, 1u);
    EXPECT_EQ(counts.misses, 1u);

    // An identifier with no library counterpart reads empty every time.
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(c.getAttribute(kCtrl0Bay0, c.CtrlAttrPendingControllerModeValueMixed), "");
    }
    counts = readStatistics(c);
    EXPECT_EQ(counts.hits, 1u);
    EXPECT_EQ(counts.misses, 3u);
    EXPECT_EQ(counts.devices, 1u);
    EXPECT_EQ(counts.attributes, 2u);
    EXPECT_EQ(counts.bytes, model.size());
}

TEST_F(AttributeCache, AFetchedValueIsAnsweredWithoutAnotherCommand)
{
    Cache& c = cache();
    const std::string revision = c.getAttribute(kCtrl0Bay0, c.PhysicalDriveAttrSPCRev);
    EXPECT_FALSE(revision.empty());
    const size_t sent = plat::test::requestLog().size();
    EXPECT_GT(sent, 0u);
    const Statistics before = readStatistics(c);

    EXPECT_EQ(c.getAttribute(kCtrl0Bay0, c.PhysicalDriveAttrSPCRev), revision);
    // The same reply gave the vendor.
    EXPECT_FALSE(c.getAttribute(kCtrl0Bay0, c.PhysicalDriveAttrVendor).empty());
    const Statistics after = readStatistics(c);
    EXPECT_EQ(after.hits, before.hits + 2);
    EXPECT_EQ(after.misses, before.misses);
    EXPECT_EQ(plat::test::requestLog().size(), sent);
}

TEST_F(AttributeCache, AHostBusAdapterReadsItsAdapterTypeAsItsType)
{
    Cache& c = cache();
    struct Case {
        const char* id;
        std::string type;
    };
    const Case cases[] = {
        {kCsmiHba, c.HbaAttrAdapterTypeValueCsmi},
        {kNvmeHba, c.HbaAttrAdapterTypeValueNVMe},
        {kGenericHba, c.HbaAttrAdapterTypeValueGeneric},
        {kCtrl0, c.CtrlAttrNameType},
        {kCtrl0Bay0, c.PhysicalDriveAttrNameType},
        {kCsmiHbaDrive, c.NonKorvexDriveAttrNameType},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.getAttribute(k.id, c.AttrType), k.type) << k.id;
        // A hit the second time.
        EXPECT_EQ(c.getAttribute(k.id, c.AttrType), k.type) << k.id;
    }
    // The bridge itself names all three adapters host bus adapters.
    for (const char* id : {kCsmiHba, kNvmeHba, kGenericHba}) {
        EXPECT_EQ(c.hal::StorageApiVelk::getAttribute(id, c.AttrType), c.HbaAttrNameType) << id;
    }
    EXPECT_EQ(readStatistics(c).hits, std::size(cases));
}

TEST_F(AttributeCache, RefreshesDropWhatTheyName)
{
    struct Case {
        const char* name;
        std::function<void(Cache&)> run;
        uint64_t devicesAfter;
        uint64_t attributesAfter;
    };
    // Filled below: the controller's model and both drives' models.
    const Case cases[] = {
        {"refreshDevice", [](Cache& c) { c.refreshDevice(kCtrl0); }, 3, 2},
        {"reenumerateDevice", [](Cache& c) { c.reenumerateDevice(kCtrl0); }, 3, 2},
        {"refreshAll", [](Cache& c) { c.refreshAll(); }, 0, 0},
        {"reenumerateAll", [](Cache& c) { c.reenumerateAll(); }, 0, 0},
    };
    Cache& c = cache();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const char* id : {kCtrl0, kCtrl0Bay0, kCtrl0Bay1}) {
            c.getAttribute(id, id == std::string(kCtrl0) ? c.CtrlAttrName : c.PhysicalDriveAttrModel);
        }
        const Statistics filled = readStatistics(c);
        EXPECT_EQ(filled.devices, 3u);
        EXPECT_EQ(filled.attributes, 3u);

        k.run(c);
        const Statistics left = readStatistics(c);
        EXPECT_EQ(left.devices, k.devicesAfter);
        EXPECT_EQ(left.attributes, k.attributesAfter);
        // The counters stay.
        EXPECT_EQ(left.hits, filled.hits);
        EXPECT_EQ(left.misses, filled.misses);
        if (k.devicesAfter != 0) {
            // The drives answer from the cache, the controller fetches again.
            c.getAttribute(kCtrl0Bay0, c.PhysicalDriveAttrModel);
            c.getAttribute(kCtrl0Bay1, c.PhysicalDriveAttrModel);
            EXPECT_EQ(readStatistics(c).hits, left.hits + 2);
            EXPECT_FALSE(c.getAttribute(kCtrl0, c.CtrlAttrName).empty());
            EXPECT_EQ(readStatistics(c).misses, left.misses + 1);
        }
        c.refreshAll();
    }
}

TEST_F(AttributeCache, ARefreshOfAMissingDeviceFailsAfterClearingIt)
{
    Cache& c = cache();
    for (const auto& refresh : std::vector<std::function<void()>>{
             [&] { c.refreshDevice("AC:1"); }, [&] { c.reenumerateDevice("AC:1"); }}) {
        EXPECT_THROW(refresh(), hal::StorageApiVelk::FailedInitializeLibraryException);
        // The device's entry was made (empty) before the bridge refused.
        const Statistics counts = readStatistics(c);
        EXPECT_EQ(counts.devices, 1u);
        EXPECT_EQ(counts.attributes, 0u);
    }
}

TEST_F(AttributeCache, AMissingDeviceLeavesAnEmptyEntry)
{
    Cache& c = cache();
    EXPECT_EQ(c.getAttribute("AC:1", c.PhysicalDriveAttrModel), "");
    Statistics counts = readStatistics(c);
    EXPECT_EQ(counts.devices, 1u);
    EXPECT_EQ(counts.attributes, 1u);
    EXPECT_EQ(counts.bytes, 0u);
    EXPECT_EQ(counts.misses, 1u);
    EXPECT_EQ(c.getAttribute("AC:1", c.PhysicalDriveAttrModel), "");
    counts = readStatistics(c);
    EXPECT_EQ(counts.misses, 2u);
    EXPECT_EQ(counts.hits, 0u);
    std::string dump;
    c.dumpAttributeCache(dump);
    EXPECT_EQ(dump, "[AC:1][::hal::STORAGE_API::PhysicalDriveAttrModel] => ");
}

TEST_F(AttributeCache, AnEmptyIdentifierThrowsBeforeAnythingIsCounted)
{
    Cache& c = cache();
    c.getAttribute(kCtrl0Bay0, c.PhysicalDriveAttrModel);
    const std::string before = c.printCacheStatistics();
    try {
        c.getAttribute(kCtrl0Bay0, "");
        ADD_FAILURE() << "no exception";
    } catch (const Cache::InvalidAttributeIdentiferException& e) {
        EXPECT_EQ(e.message(), "Invalid/uninitialized attribute identifier");
        // Every identifier is bound: the list of suspects is empty.
        EXPECT_EQ(e.details(), "Attribute uninitialized. May have asked for: ");
        EXPECT_EQ(e.exitStatus(), 0);
    }
    EXPECT_EQ(c.printCacheStatistics(), before);
    // The lock was given back: another thread takes it.
    bool taken = false;
    std::thread other([&] {
        c.lock();
        taken = true;
        c.unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
}

TEST_F(AttributeCache, ExternalIdentifiersGoToTheFetcherOfTheDevicesKind)
{
    Cache& c = cache();
    struct Case {
        const char* id;
        std::string identifier;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {kCtrl0, c.CtrlAttrImmediate, {"BMIC READ 0x11"}},
        {kCtrl0Bay0, c.PhysicalDriveAttrImmediate, {"BMIC READ 0x15"}},
        {kCtrl0Bay0, c.PhysicalDriveAttrDeferredFirmware, {"BMIC READ 0x27"}},
        {kCsmiHbaDrive, c.PhysicalDriveAttrSPCRev, {"INQUIRY"}},
        {kCsmiHbaDrive, c.PhysicalDriveAttrSuppWrBufModes, {"REPORT SUPPORTED OPERATION CODES"}},
        {kCsmiHbaDrive, c.PhysicalDriveAttrActivateUcode, {"INQUIRY"}},
        {kAtaDrive, c.PhysicalDriveAttrSuppSMARTLogQWMask80, {"SMART READ LOG"}},
        {kAtaDrive, c.PhysicalDriveAttrSuppGPLLogQWMaskC0, {"READ LOG EXT"}},
        // The download page of this drive tells its download timing; the
        // expander's drive tells none there, so its mode page is read too.
        {kCsmiHbaDrive, c.PhysicalDriveAttrDevBufSize, {"INQUIRY"}},
        {kExpanderDrive, c.PhysicalDriveAttrNDU, {"INQUIRY", "MODE SENSE(10)"}},
        // Served for drives of a controller only.
        {kCsmiHbaDrive, c.PhysicalDriveAttrImmediate, {}},
        {kCsmiHbaDrive, c.PhysicalDriveAttrDeferredFirmware, {}},
        // No fetcher at all.
        {kCtrl0Bay0, c.PhysicalDriveAttrVendorValueXQ, {}},
        // A drive's identifier of a controller, a controller's of an adapter.
        {kCtrl0, c.PhysicalDriveAttrSPCRev, {}},
        {kCsmiHba, c.CtrlAttrImmediate, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.id) + " " + k.identifier);
        c.refreshAll();
        plat::test::requestLog().clear();
        const std::string value = c.getAttribute(k.id, k.identifier);
        std::vector<std::string> sent;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            sent.push_back(record.command);
        }
        EXPECT_EQ(sent, k.sent);
        if (k.sent.empty()) {
            EXPECT_EQ(value, "");
        }
    }
}

TEST_F(AttributeCache, DumpLinesUpTheValues)
{
    Cache& c = cache();
    std::string dump = "old";
    c.dumpAttributeCache(dump);
    EXPECT_EQ(dump, "");

    c.getAttribute(kCtrl0, "ABCD");
    c.getAttribute(kCtrl0, "A");
    c.dumpAttributeCache(dump);
    // Sorted as texts: "]" comes after "B".
    EXPECT_EQ(dump, "[AC:2993686580][ABCD] => \n[AC:2993686580][A]    => ");

    // Lines of several devices are sorted as texts, all padded to the
    // longest key.
    const std::string type = c.getAttribute(kCsmiHba, c.AttrType);
    c.dumpAttributeCache(dump);
    const std::string typeKey = "[HBA:2405799005][" + c.AttrType + "]";
    const std::string adapterKey = "[HBA:2405799005][" + c.HbaAttrAdapterType + "]";
    const size_t width = std::max(typeKey.size(), adapterKey.size());
    auto line = [&](std::string key, const std::string& value) {
        return key.append(width - key.size(), ' ') + " => " + value;
    };
    std::vector<std::string> lines = {line("[AC:2993686580][A]", ""), line("[AC:2993686580][ABCD]", ""),
                                      line(adapterKey, type), line(typeKey, type)};
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(dump, lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3]);
}

TEST_F(AttributeCache, StatisticsText)
{
    Cache& c = cache();
    EXPECT_EQ(c.printCacheStatistics(),
              "Devices with cached attributes: 0\n"
              "Total cached attributes:        0\n"
              "Total cache size (B):           0\n"
              "Cache hits:                     0\n"
              "Cache misses:                   0\n");
    const std::string type = c.getAttribute(kCsmiHba, c.AttrType);
    c.getAttribute(kCsmiHba, c.AttrType);
    c.getAttribute(kCtrl0, "A");
    // The adapter's type was read through the cache too: three misses.
    const std::string adapterType = c.getAttribute(kCsmiHba, c.HbaAttrAdapterType);
    EXPECT_EQ(adapterType, type);
    EXPECT_EQ(c.printCacheStatistics(),
              "Devices with cached attributes: 2\n"
              "Total cached attributes:        3\n"
              "Total cache size (B):           " +
                  std::to_string(2 * type.size()) +
                  "\n"
                  "Cache hits:                     2\n"
                  "Cache misses:                   3\n");
}

}  // namespace
