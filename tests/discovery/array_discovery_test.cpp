// Array and logical drive discovery on ctrl0 of the sample machine with its
// drives replaced: how logical drives group into arrays, the entries their
// logical drives come from, the write-back of a logical drive in rapid
// parity initialization, the controller filters, and which devices a failed
// command leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "raid_machine.h"
#include "support/hex_text.h"
#include "velk/core/Filter.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/discover/ControllerStatusFilters.h"
#include "velk/operations/discover/DiscoverArray.h"
#include "velk/operations/discover/DiscoverPhysicalDrive.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/LogicalDrive.h"

namespace {

using namespace raidtest;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Eight disks, so the data-drive numbers the cases use (0 to 7) all exist.
const std::vector<std::string> kDisks = {Disk(0), Disk(1), Disk(2), Disk(3), Disk(4), Disk(5), Disk(6), Disk(7)};

// Wraps a JSON drive list as the "data" member of a logical drive's layout; for example "[0,1]"
// becomes {"data":[0,1]}.
std::string Data(const std::string& drives)
{
    return R"({"data":)" + drives + "}";
}

class ArrayDiscovery : public RaidMachine {
protected:
    // Each array as "A:n logical drives / data drives", sorted.
    std::vector<std::string> NumberedArrays()
    {
        // Sorting makes the comparison independent of the order the controller's children come in.
        std::vector<std::string> arrays;
        for (const DevicePtr& device : Children(Controller(), ATTR_VALUE_TYPE_ARRAY)) {
            const std::string id = device->GetUniqueId();
            const auto& array = dynamic_cast<const Schema::Array&>(*device);
            // The text after the last comma of the unique id, such as "A:0", names the array.
            // Without a comma, npos + 1 wraps to 0 and the whole id is kept.
            arrays.push_back(id.substr(id.rfind(',') + 1) + " " + Numbers(array.GetLogicalDriveMap()) + " / " +
                             Numbers(array.GetDataDriveMap()));
        }
        std::sort(arrays.begin(), arrays.end());
        return arrays;
    }

    // The records of the writes of logical-drive configurations.
    static std::vector<sim::RequestRecord> ConfigurationWrites()
    {
        // Only writes with this command are kept. Tests compare their count and data against the
        // logical drives they expect to be written back.
        std::vector<sim::RequestRecord> writes;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            if (record.command == "BMIC WRITE 0x51") {
                writes.push_back(record);
            }
        }
        return writes;
    }
};

TEST_F(ArrayDiscovery, GroupsLogicalDrivesByTheFirstArrayTheyShareADataDriveWith)
{
    struct Case {
        const char* what;
        std::vector<std::string> logical;
        std::vector<std::string> arrays;
    };
    // In the first case, drive 2 joins A:0 through data drive 2, although data drive 5 also ties
    // it to A:1. A:0 then lists {1,2,5} while A:1 keeps {5,6}, so two arrays share data drive 5.
    const Case cases[] = {
        {"a drive joins the first array it touches; arrays are never merged",
         {LogicalDrive(0, Data("[1,2]")), LogicalDrive(1, Data("[5,6]")), LogicalDrive(2, Data("[2,5]"))},
         {"A:0 {0,2} / {1,2,5}", "A:1 {1} / {5,6}"}},
        {"drives without a common data drive",
         {LogicalDrive(0, Data("[0,1]")), LogicalDrive(1, Data("[2,3]"))},
         {"A:0 {0} / {0,1}", "A:1 {1} / {2,3}"}},
        {"several logical drives on the same drives, numbers with gaps",
         {LogicalDrive(0, Data("[0,1]")), LogicalDrive(3, Data("[0,1]")), LogicalDrive(5, Data("[1]"))},
         {"A:0 {0,3,5} / {0,1}"}},
        {"no logical drive, no array", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case loads the machine afresh, so no case's arrays carry over.
        Load(kDisks, c.logical);
        EXPECT_EQ(NumberedArrays(), c.arrays);
    }
}

TEST_F(ArrayDiscovery, EachArrayCarriesItsLogicalDrivesWithTheirAddresses)
{
    Load(kDisks, {LogicalDrive(0, Data("[0,1]")), LogicalDrive(3, Data("[0,1]")), LogicalDrive(4, Data("[2,3]"))});
    const std::vector<DevicePtr> arrays = Children(Controller(), ATTR_VALUE_TYPE_ARRAY);
    ASSERT_EQ(arrays.size(), 2u);
    std::vector<std::string> found;
    for (const DevicePtr& array : arrays) {
        for (const DevicePtr& drive : Children(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
            const auto& entries = dynamic_cast<const Schema::Array&>(*array).GetLogicalDriveEntries();
            // Every logical drive child must have an entry with its number in the array's entry
            // list, and that entry must carry an address.
            const auto entry = std::find_if(entries.begin(), entries.end(), [&](const _LogicalDriveEntry& e) {
                return e.number == dynamic_cast<Schema::LogicalDrive&>(*drive).GetDriveNumber();
            });
            ASSERT_NE(entry, entries.end());
            EXPECT_FALSE(entry->address.empty());
            found.push_back(array->GetUniqueId() + " " + drive->GetUniqueId());
        }
    }
    std::sort(found.begin(), found.end());
    const std::string controller = Controller()->GetUniqueId();
    EXPECT_EQ(found, (std::vector<std::string>{controller + ",A:0 " + controller + ",LD:0",
                                               controller + ",A:0 " + controller + ",LD:3",
                                               controller + ",A:1 " + controller + ",LD:4"}));

    // Started at an array, the re-enumeration builds its logical drives
    // from its map and a fresh address lookup: the same drives.
    Core::Device::ReenumeratePredicate everything;
    // The expectation below assumes the first array is A:0, the one holding logical drives 0 and
    // 3.
    arrays.front()->Reenumerate(everything);
    std::vector<std::string> again;
    for (const DevicePtr& drive : Children(arrays.front(), ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
        again.push_back(drive->GetUniqueId());
    }
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, (std::vector<std::string>{controller + ",LD:0", controller + ",LD:3"}));
}

// Started at an array whose logical drives changed since the pass that
// built it (its entries name logical drive 0 alone, at an address no longer
// its own), the re-enumeration builds its logical drives from its map, each
// at the address the controller gives it now.
TEST_F(ArrayDiscovery, StartedAtAnArrayTheReenumerationTakesItsMapAndFreshAddresses)
{
    Load(kDisks, {LogicalDrive(0, Data("[0,1]")), LogicalDrive(3, Data("[0,1]"))});
    const std::vector<DevicePtr> arrays = Children(Controller(), ATTR_VALUE_TYPE_ARRAY);
    ASSERT_EQ(arrays.size(), 1u);
    const DevicePtr array = arrays.front();
    std::vector<std::string> addresses;
    for (const DevicePtr& drive : Children(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
        addresses.push_back(drive->GetUniqueId() + " " + dynamic_cast<ConcreteSCSIDevice&>(*drive).GetDeviceAddress());
        // The children are removed so the re-enumeration has to rebuild them rather than find them
        // in place.
        array->RemoveDevice(drive);
    }
    std::sort(addresses.begin(), addresses.end());
    ASSERT_EQ(addresses.size(), 2u);

    const auto& built = dynamic_cast<const Schema::Array&>(*array);
    const PhysicalDriveMap none(dynamic_cast<Schema::ArrayController&>(*Controller()));
    _LogicalDriveEntry stale;
    stale.address = "STALE";
    stale.number = 0;
    Schema::Array::EntryList entries;
    entries.push_back(stale);
    // An array with the same id 0 but a stale, one-entry list is added. The assert below checks
    // that the existing array object now carries that single entry, so the re-enumeration starts
    // from stale data.
    Controller()->AddDevice(DevicePtr(new Schema::Array(0, built.GetLogicalDriveMap(), built.GetDataDriveMap(), none,
                                                        none, none, none, entries, 0, 0)));
    ASSERT_EQ(built.GetLogicalDriveEntries().size(), 1u);

    Core::Device::ReenumeratePredicate everything;
    array->Reenumerate(everything);
    std::vector<std::string> again;
    for (const DevicePtr& drive : Children(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
        again.push_back(drive->GetUniqueId() + " " + dynamic_cast<ConcreteSCSIDevice&>(*drive).GetDeviceAddress());
    }
    std::sort(again.begin(), again.end());
    // Both logical drives must come back, each at its original address. Neither may take the stale
    // entry's address, and logical drive 3 must not be left out.
    EXPECT_EQ(again, addresses);
}

// An array is accelerated only when each of its logical drives is, on a
// controller with the accelerated I/O path (feature page 8/1 bit 1).
TEST_F(ArrayDiscovery, AnArrayIsAcceleratedOnlyWhenAllItsLogicalDrivesAre)
{
    const std::string accelerated = R"({"acceleratedPath":true})";
    const struct {
        const char* what;
        std::string first;
        std::string second;
        int array;
    } cases[] = {
        {"both accelerated", accelerated, accelerated, 1},
        {"the second not", accelerated, "{}", 0},
        {"the first not", "{}", accelerated, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Feature page 8/1 with data byte 02 turns the accelerated path on; the assert below
        // confirms the controller publishes I/O bypass support.
        Load(kDisks, {LogicalDrive(0, Data("[0,1]"), c.first), LogicalDrive(1, Data("[0,1]"), c.second)},
             {{"featurePages", R"([{"page":8,"subpage":1,"data":"02"}])"}});
        Reenumerate();
        ASSERT_TRUE(Operations::IsFlagTrue(*Controller(), ATTR_NAME_IO_BYPASS_SUPPORTED));
        const std::vector<DevicePtr> arrays = Children(Controller(), ATTR_VALUE_TYPE_ARRAY);
        ASSERT_EQ(arrays.size(), 1u);
        // IsAcceleratedIoPath gives 1 or 0, so one non-accelerated drive is enough to clear it.
        EXPECT_EQ(dynamic_cast<const Schema::Array&>(*arrays.front()).IsAcceleratedIoPath(), c.array);
    }
}

// Identify byte 0 at 255 sends a walk to the count of configured logical
// drives at byte 154: with 40 there and 41 configured, the array and the
// physical-drive discoveries read logical drives 0 to 39 and never ask for
// the 41st.
TEST_F(ArrayDiscovery, AnIdentifyCountOf255IsReadAtByte154)
{
    std::vector<uint8_t> identify(1024, 0);
    identify[0] = 255;
    identify[152] = 64;   // the logical drives the controller holds
    identify[154] = 40;   // the configured ones
    identify[156] = 128;  // the physical drives it holds
    std::vector<std::string> logical;
    // Forty-one logical drives, 0 to 40, all on data drive 0. One more is configured than byte 154
    // reports.
    for (unsigned n = 0; n <= 40; ++n) {
        logical.push_back(LogicalDrive(n, Data("[0]")));
    }
    // The raw reply replaces the controller's management read 0x11 with the identify buffer built
    // above.
    Load(kDisks, logical,
         {{"maxPhysicalDrives", "128"},
          {"rawReplies", R"({"managementReads":{"11":")" + testsupport::hexText(identify) + R"("}})"}});
    auto& controller = dynamic_cast<Schema::ArrayController&>(*Controller());
    std::vector<unsigned> expected;
    for (unsigned n = 0; n < 40; ++n) {
        expected.push_back(n);
    }
    const struct {
        const char* what;
        std::function<Core::OperationReturn()> visit;
    } cases[] = {
        {"array discovery", [&] { return Operations::DiscoverArray().visit(controller); }},
        {"physical drive discovery", [&] { return Operations::DiscoverPhysicalDrive().visit(controller); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is cleared before each discovery, so each is checked on its own reads.
        plat::test::requestLog().clear();
        EXPECT_TRUE(c.visit().IsSuccess());
        std::vector<unsigned> read;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            if (record.command == "BMIC READ 0x50") {
                // The logical drive number is split over two CDB bytes, the low byte at 1 and the
                // high byte at 9. For example, 300 (0x12C) would arrive as cdb[1] = 44 and cdb[9]
                // = 1.
                read.push_back(record.cdb[1] | record.cdb[9] << 8);
            }
        }
        // Exactly 0 to 39, in order and each once: logical drive 40 is never read.
        EXPECT_EQ(read, expected);
    }
}

TEST_F(ArrayDiscovery, KeepsTheSpareModesAndTransientDrivesOfItsLogicalDrives)
{
    // Logical drive 0 is being transformed from drives 0 to 3, drive 3 now
    // its roaming spare; logical drive 1 lies on drive 2, so drive 2 is no
    // transient drive either.
    Load(kDisks, {LogicalDrive(0, R"({"data":[0,1],"spares":[3],"originalData":[0,1,2,3,4]})",
                               R"({"roamingSpares":true,"acceleratedPath":true})"),
                  LogicalDrive(1, Data("[2]"))});
    const std::vector<DevicePtr> arrays = Children(Controller(), ATTR_VALUE_TYPE_ARRAY);
    ASSERT_EQ(arrays.size(), 2u);
    // The children's order is not fixed, so the array whose logical drive map is {0} is picked by
    // its map.
    const auto& first = dynamic_cast<const Schema::Array&>(*(Numbers(dynamic_cast<const Schema::Array&>(*arrays[0])
                                                                         .GetLogicalDriveMap()) == "{0}"
                                                                 ? arrays[0]
                                                                 : arrays[1]));
    // Of the original drives {0,1,2,3,4}, drives 0 and 1 are still data, drive 3 is the spare and
    // drive 2 carries logical drive 1. That leaves {4} as transient.
    EXPECT_EQ(Numbers(first.GetTransientDataDriveMap()), "{4}");
    EXPECT_EQ(Numbers(first.GetSpareDriveMap()), "{3}");
    // Roaming spares on logical drive 0 give the array spare rebuild mode 1.
    EXPECT_EQ(first.GetSpareRebuildMode(), 1);
    // The accelerated path counts only where the controller reports I/O bypass.
    EXPECT_EQ(first.IsAcceleratedIoPath(),
              Operations::IsFlagTrue(*Controller(), ATTR_NAME_IO_BYPASS_SUPPORTED) ? 1 : 0);
}

TEST_F(ArrayDiscovery, WritesBackALogicalDriveInRapidParityInitializationOnlyWhereTheControllerLacksIt)
{
    // Logical drive 0 reports rapid parity initialization in progress.
    Load(kDisks, {LogicalDrive(0, Data("[0,1]"), R"({"status":19})"), LogicalDrive(1, Data("[2,3]"))});
    struct Case {
        const char* what;
        std::optional<bool> supported;  // absent: no attribute
        size_t writes;
        std::vector<std::string> arrays;
    };
    const Case cases[] = {
        {"not supported", false, 1, {"{1} / {2,3}"}},
        {"attribute absent", std::nullopt, 0, {"{0} / {0,1}", "{1} / {2,3}"}},
        {"supported", true, 0, {"{0} / {0,1}", "{1} / {2,3}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DevicePtr controller = Controller();
        // The arrays of the last pass go; the visit publishes afresh.
        for (const DevicePtr& array : Children(controller, ATTR_VALUE_TYPE_ARRAY)) {
            controller->RemoveDevice(array);
        }
        // The flag is cleared before each case, so the "attribute absent" case really has none.
        controller->RemoveAttribute(ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED);
        if (c.supported) {
            Operations::PublishFlag(*controller, ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED, *c.supported);
        }
        plat::test::requestLog().clear();
        Operations::DiscoverArray discover;
        EXPECT_TRUE(discover.visit(dynamic_cast<Schema::ArrayController&>(*controller)).IsSuccess());

        const std::vector<sim::RequestRecord> writes = ConfigurationWrites();
        ASSERT_EQ(writes.size(), c.writes);
        for (const sim::RequestRecord& write : writes) {
            // The write goes to logical drive 0, the only one in rapid parity initialization.
            EXPECT_EQ(write.cdb[1], 0);  // logical drive 0
            ASSERT_GE(write.dataOut.head.size(), 12u);
            // The whole configuration is written back, not only its first bytes.
            EXPECT_GE(write.dataOut.length, 1024u);  // the whole configuration as read
            // Bytes 10 and 11 of the written configuration must be 0.
            EXPECT_EQ(write.dataOut.head[10], 0);
            EXPECT_EQ(write.dataOut.head[11], 0);
        }
        std::vector<std::string> arrays = Arrays();
        std::sort(arrays.begin(), arrays.end());
        EXPECT_EQ(arrays, c.arrays);
    }
}

TEST_F(ArrayDiscovery, SendsNoWriteWhenTheControllerReadFailed)
{
    Load(kDisks, {LogicalDrive(0, Data("[0,1]"), R"({"status":19})")});
    // The next IDENTIFY CONTROLLER of ctrl0 after the root discovery's: the read's.
    FailCtrl0Command("BMIC READ 0x11", 2);
    plat::test::requestLog().clear();
    Reenumerate();
    EXPECT_NE(Controller()->GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_OK);
    const std::vector<std::string> sent = Sent();
    // With the controller read failed, no configuration may be written back, even though a logical
    // drive is in rapid parity initialization.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "BMIC WRITE 0x51"), 0);
}

TEST_F(ArrayDiscovery, RunsOnlyOnAnOkControllerOutsideHbaModeWithoutMismatchedPorts)
{
    Load(kDisks, {});
    DevicePtr controller = Controller();
    const DevicePtr drive = Children(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE).at(0);
    struct Case {
        const char* what;
        std::vector<Attribute> controllerAttributes;
        const char* drivePortsMatch;  // null: the drive has no such attribute
        const char* reason;           // null: allowed
    };
    const Case cases[] = {
        {"OK", {}, nullptr, nullptr},
        {"status not OK", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_OK}}, nullptr,
         ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK},
        {"HBA mode enabled", {{ATTR_NAME_HBA_MODE_ENABLED, ATTR_VALUE_HBA_MODE_ENABLED_TRUE}}, nullptr,
         ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE},
        {"HBA controller mode", {{ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA}}, nullptr,
         ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE},
        {"mixed mode with a mismatched drive",
         {{ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE}},
         ATTR_VALUE_DRIVE_PORTS_MATCH_FALSE, ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_HAS_MISMATCHED_PORTS},
        {"mixed mode with matching drives",
         {{ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE}},
         "ATTR_VALUE_DRIVE_PORTS_MATCH_TRUE", nullptr},
        {"a mismatched drive without mixed mode",
         {{ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_FALSE}},
         ATTR_VALUE_DRIVE_PORTS_MATCH_FALSE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mode attributes are removed and the status is reset to OK, so each case sees only
        // its own controller attributes.
        for (const char* name : {ATTR_NAME_HBA_MODE_ENABLED, ATTR_NAME_CONTROLLER_MODE,
                                 ATTR_NAME_HBA_MIXED_MODE_SUPPORTED}) {
            controller->RemoveAttribute(name);
        }
        controller->AddAttribute(Attribute(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK));
        for (const Attribute& attribute : c.controllerAttributes) {
            controller->AddAttribute(attribute);
        }
        drive->RemoveAttribute(ATTR_NAME_DRIVE_PORTS_MATCH);
        // A null value leaves the drive without the attribute at all, rather than with an empty
        // one.
        if (c.drivePortsMatch != nullptr) {
            drive->AddAttribute(Attribute(ATTR_NAME_DRIVE_PORTS_MATCH, c.drivePortsMatch));
        }
        Operations::DiscoverArray discover;
        const Core::FilterReturn result = Core::ApplyFilter(discover.GetFilter(), controller);
        // The controller is available exactly when no reason is expected. Otherwise the reason's
        // text must match the expected one.
        EXPECT_EQ(result.available, c.reason == nullptr);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), c.reason == nullptr ? "" : c.reason);
        // Asked below the controller, the filter answers for it.
        EXPECT_EQ(Core::ApplyFilter(discover.GetFilter(), drive).available, c.reason == nullptr);
    }
}

TEST_F(ArrayDiscovery, AFailedCommandLeavesTheDevicesItDoesNotFeed)
{
    struct Case {
        const char* command;
        bool arrays;
        std::vector<std::string> drives;
        const char* boxes;
    };
    const Case cases[] = {
        {"BMIC READ 0x12", false, {}, "[]"},
        {"BMIC READ 0x55", false, {}, "[]"},
        // The drives sit in box 1, which does not answer: all under the controller.
        {"BMIC READ 0x65", true, {"PD:0", "PD:1", "PD:2", "PD:3", "PD:4"},
         R"([{"index":1,"product":"SIMBOX","connector":"1I"}])"},
        {"BMIC READ 0x92", true, {"PD:0", "PD:1", "PD:2", "PD:3"}, "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Faults from the previous case are cleared before loading, so loading runs without them.
        plat::test::faults().clear();
        // Loaded afresh, with the fault set once the machine is there.
        Load({Disk(0), Disk(1), Disk(2), Disk(3), Disk(4, true)},
             {LogicalDrive(0, R"({"data":[0,1],"originalData":[0,1,2]})")}, {{"boxes", c.boxes}});
        // The fault is set after loading, so it hits only the re-enumeration below.
        FailCtrl0Command(c.command);
        // A fresh root ensures the re-enumeration builds every device anew instead of keeping the
        // previous pass's devices.
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Reenumerate();
        EXPECT_EQ(Children(Controller(), ATTR_VALUE_TYPE_ARRAY).empty(), !c.arrays);
        std::vector<std::string> drives;
        for (const DevicePtr& drive : Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
            const std::string id = drive->GetUniqueId();
            drives.push_back(id.substr(id.rfind(',') + 1));
        }
        std::sort(drives.begin(), drives.end());
        EXPECT_EQ(drives, c.drives);
    }
}

}  // namespace
