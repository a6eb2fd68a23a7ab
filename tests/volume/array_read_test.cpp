// The array information read on ctrl0 of the sample machine with its drives
// replaced: the data drives' geometry, the label, the logical-drive layout
// (gaps, alignment, next data offset, free blocks), the array status and
// the spare and predictive-spare checks.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "discovery/raid_machine.h"
#include "sim/faults.h"
#include "velk/operations/FindDevicesOfType.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReadArrayInfo.h"
#include "velk/operations/discover/DiscoverArray.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/Array.h"
#include "velk/schema/PhysicalDrive.h"

namespace {

using namespace raidtest;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Default block count of each disk. A drive of this size under a logical drive of 1000 blocks per
// drive leaves 1000000 - 1000 = 999000 free blocks per data drive, so three drives give 2997000.
constexpr unsigned kBlocks = 1000000;

// A SAS disk of ctrl0 with its block count and further members.
std::string SizedDisk(unsigned number, unsigned long long blocks, const std::string& more = "")
{
    // The last character of Disk's text is cut and a new brace is appended after the added
    // members, so that character must be the object's closing brace, and `more` must start with a
    // comma.
    const std::string disk = Disk(number);
    return disk.substr(0, disk.size() - 1) + R"(,"blocks":)" + std::to_string(blocks) + more + "}";
}

// Disks numbered 0 to count - 1, all of kBlocks and all with the same extra members; a count of
// zero gives an empty list.
std::vector<std::string> Disks(unsigned count, const std::string& more = "")
{
    std::vector<std::string> disks;
    for (unsigned n = 0; n < count; ++n) {
        // Each disk gets its own copy of `more`, so an extra member such as a 4096-byte block
        // length applies to every disk.
        disks.push_back(SizedDisk(n, kBlocks, more));
    }
    return disks;
}

// A logical drive on data drives 0 and 1 at a data offset, with its blocks per
// drive, stripe exponent and further configuration.
std::string Placed(unsigned number, unsigned long long offset, unsigned long long blocks, unsigned stripeExponent,
                   const std::string& more = "")
{
    // The offset, block count and stripe exponent go into the configuration object in that order;
    // `more` is appended after the stripe exponent, so it must begin with a comma.
    return LogicalDrive(number, R"({"data":[0,1]})",
                        R"({"dataOffset":)" + std::to_string(offset) + R"(,"blocksPerDrive":)" +
                            std::to_string(blocks) + R"(,"stripeExponent":)" + std::to_string(stripeExponent) +
                            more + "}");
}

// Fails the management command of that name sent for one of ctrl0's disks.
void FailDiskCommand(unsigned number, const std::string& command)
{
    // The fault matches by target and command text, so only that disk's command of that exact name
    // fails; every other disk and command still answers.
    sim::Fault fault;
    fault.match.target = "ctrl0disk" + std::to_string(number);
    fault.match.command = command;
    fault.action.kind = sim::FaultAction::Kind::SystemError;
    // The fault is added to the global fault list. It only affects commands sent after this call,
    // which is why the tests add it after Load and then call ReadAgain.
    fault.action.error = 31;
    plat::test::faults().add(fault);
}

using Attributes = std::map<std::string, std::string>;

// Fixture whose helpers look at the first array under ctrl0 as it stands after the last Load or
// read.
class ArrayRead : public RaidMachine {
protected:
    DevicePtr FirstArray()
    {
        // Arrays come back in the order Children gives them, and the first of them is the one
        // every test checks.
        const std::vector<DevicePtr> arrays = Children(Controller(), ATTR_VALUE_TYPE_ARRAY);
        if (arrays.empty()) {
            // The failure is non-fatal and a null pointer comes back. Read and Values turn that
            // into empty values instead of stopping the test.
            ADD_FAILURE() << "no array";
            return DevicePtr();
        }
        return arrays.front();
    }

    // The array's attributes of these names; absent ones as "".
    Attributes Read(const std::vector<std::string>& names)
    {
        // The result is keyed by name, so duplicate names collapse into one entry and iteration
        // follows name order, not request order.
        Attributes found;
        const DevicePtr array = FirstArray();
        for (const std::string& name : names) {
            // GetAttributeText gives "" for an attribute the array does not hold. The tests use
            // this, for example, to see that a false flag was not published.
            found[name] = array ? array->GetAttributeText(name) : "";
        }
        return found;
    }

    // The array's values of these names, in their order; absent ones as "".
    std::vector<std::string> Values(const std::vector<std::string>& names)
    {
        // Each name is read on its own, so the values keep the order of the names. A single Read
        // would sort them by name.
        std::vector<std::string> values;
        for (const std::string& name : names) {
            // A one-name Read always holds exactly one entry, so begin() is valid even when no
            // array exists.
            values.push_back(Read({name}).begin()->second);
        }
        return values;
    }

    // The read once more, outside a re-enumeration (the top-down pass).
    Core::OperationReturn ReadAgain()
    {
        // A fresh ReadArrayInfo visits the array directly. Tests call this after changing faults,
        // flags or attributes so that the change is seen, and they check the returned status.
        Operations::ReadArrayInfo read;
        // Throws std::bad_cast if the first device is not a Schema::Array.
        return read.visit(dynamic_cast<Schema::Array&>(*FirstArray()));
    }
};

TEST_F(ArrayRead, PublishesTheGeometryOfTheSmallestUsableDataDrive)
{
    // The values are compared in this order: blocks per drive, block size, alignment, status, free
    // blocks.
    const std::vector<std::string> names = {ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE,
                                            ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE, ATTR_NAME_ALIGNMENT_SIZE,
                                            ATTR_NAME_STATUS, ATTR_NAME_FREE_BLOCKS};
    struct Case {
        const char* what;
        std::vector<std::string> disks;
        std::vector<std::string> logical;
        std::vector<std::string> expected;  // the values of the names, in their order
    };
    // One logical drive over all three data drives, 1000 blocks on each. Free blocks are three
    // times the smallest drive's count less 1000, for example 3 * (2000000 - 1000) = 5997000.
    const std::string ld = LogicalDrive(0, R"({"data":[0,1,2]})", R"({"blocksPerDrive":1000})");
    // Appended to a disk, this gives it 4096-byte blocks in place of the 512-byte default these
    // cases expect.
    const std::string fourK = R"(,"blockLength":4096)";
    // In the 4096-byte case, the smallest drive sets both block size and alignment, and free
    // blocks are 3 * (500000 - 1000) = 1497000. In the next case, the largest drive's 4096-byte
    // blocks set only the alignment. A stateFlags of 0 makes a drive unusable, which zeroes the
    // geometry and free blocks. Listing a drive as failed changes the status but keeps that zeroed
    // geometry.
    const Case cases[] = {
        {"three sizes: the smallest counts",
         {SizedDisk(0, 3000000), SizedDisk(1, 2000000), SizedDisk(2, 2500000)},
         {ld},
         {"2000000", "512", "512", ATTR_VALUE_STATUS_OK, "5997000"}},
        {"the smallest drive has 4096-byte blocks: its block size counts",
         {SizedDisk(0, 500000, fourK), SizedDisk(1, kBlocks), SizedDisk(2, kBlocks)},
         {ld},
         {"500000", "4096", "4096", ATTR_VALUE_STATUS_OK, "1497000"}},
        {"the last drive's 4096-byte blocks set the alignment",
         {SizedDisk(0, kBlocks), SizedDisk(1, kBlocks), SizedDisk(2, 2 * kBlocks, fourK)},
         {ld},
         {"1000000", "512", "4096", ATTR_VALUE_STATUS_OK, "2997000"}},
        {"a drive that is not usable: no geometry, no free blocks",
         {SizedDisk(0, kBlocks), SizedDisk(1, kBlocks, R"(,"report":{"stateFlags":0})"), SizedDisk(2, kBlocks)},
         {ld},
         {"0", "0", "512", ATTR_VALUE_STATUS_FAILED, "0"}},
        {"a drive running an erase",
         {SizedDisk(0, kBlocks), SizedDisk(1, kBlocks, R"(,"report":{"extendedFlags":["eraseInProgress"]})"),
          SizedDisk(2, kBlocks)},
         {ld},
         {"1000000", "512", "512", ATTR_VALUE_STATUS_HAS_ERASING_DRIVE, "2997000"}},
        {"a failed drive wins over a drive that is not usable",
         {SizedDisk(0, kBlocks), SizedDisk(1, kBlocks, R"(,"report":{"stateFlags":0})"), SizedDisk(2, kBlocks)},
         {LogicalDrive(0, R"({"data":[0,1,2],"failed":[1]})", R"({"blocksPerDrive":1000})")},
         {"0", "0", "512", ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE, "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each Load rebuilds the machine and runs the read, so no case sees attributes left over
        // from an earlier one.
        Load(c.disks, c.logical);
        EXPECT_EQ(Values(names), c.expected);
    }
}

TEST_F(ArrayRead, ADataDriveWhoseIdentifyFailsLeavesTheArrayFailed)
{
    // Load runs before the fault is added, so the first read sees drive 1 normally.
    Load(Disks(3), {LogicalDrive(0, R"({"data":[0,1,2]})", R"({"blocksPerDrive":1000})")});
    // Only drive 1's identify command fails on the read that follows.
    FailDiskCommand(1, "BMIC READ 0x15");
    // A failed drive identify still lets the read succeed overall. It marks the array failed and
    // zeroes the blocks per drive and the free blocks instead.
    EXPECT_TRUE(ReadAgain().IsSuccess());
    EXPECT_EQ(Read({ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE, ATTR_NAME_STATUS, ATTR_NAME_FREE_BLOCKS}),
              (Attributes{{ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE, "0"},
                          {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED},
                          {ATTR_NAME_FREE_BLOCKS, "0"}}));
}

TEST_F(ArrayRead, TakesTheWideBlockCountOnlyWhereTheControllerSupportsDrivesBeyond2TiB)
{
    // Both drives are larger than 32-bit block counts can hold. The smaller drive, at 5000000000
    // blocks, is the one whose count is published.
    Load({SizedDisk(0, 5000000000ull), SizedDisk(1, 6000000000ull)}, {Placed(0, 0, 1000, 0)});
    // Both flag values run on the same loaded machine. The flag is published before each read.
    for (const bool big : {true, false}) {
        SCOPED_TRACE(big);
        Operations::PublishFlag(*Controller(), ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED, big);
        ASSERT_TRUE(ReadAgain().IsSuccess());
        EXPECT_EQ(Read({ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE}).begin()->second,
                  big ? "5000000000" : "4294967295");
    }
}

TEST_F(ArrayRead, LabelsTheArrayWithColumnLetters)
{
    Load(Disks(2), {Placed(0, 0, 1000, 0)});
    const DevicePtr array = FirstArray();
    // The first array of a fresh Load is number 0, so its label is "A".
    EXPECT_EQ(array->GetAttributeText(ATTR_NAME_ARRAY_LABEL), "A");
    // Labels follow spreadsheet-column letters. 26 is "AA" because the letters roll over after
    // "Z". 27 = 26 * 1 + 1 gives "AB", 701 = 26 * 26 + 25 gives "ZZ", and 702 is the first
    // three-letter label.
    const std::map<std::string, std::string> labels = {{"0", "A"},   {"25", "Z"},  {"26", "AA"},   {"27", "AB"},
                                                       {"52", "BA"}, {"701", "ZZ"}, {"702", "AAA"}};
    Operations::ReadArrayInfo read;
    for (const auto& [number, label] : labels) {
        // This relies on AddAttribute setting the array number in place of the one from the
        // previous iteration.
        array->AddAttribute(Attribute(ATTR_NAME_ARRAY_NUMBER, number));
        // Only the label is republished from the number; none of the other array attributes are
        // read again.
        read.PublishArrayLabel(dynamic_cast<Schema::Array&>(*array));
        EXPECT_EQ(array->GetAttributeText(ATTR_NAME_ARRAY_LABEL), label) << number;
    }
}

TEST_F(ArrayRead, LaysOutTheLogicalDrivesOnTheDataDrives)
{
    const std::vector<std::string> names = {ATTR_NAME_ARRAY_HAS_GAPS,
                                            ATTR_NAME_NEXT_DATA_OFFSET,
                                            ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE,
                                            ATTR_NAME_FREE_BLOCKS,
                                            ATTR_NAME_MAX_ALIGNED_PHYSICAL_DRIVE_BLOCK_SIZE,
                                            ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES,
                                            ATTR_NAME_STATUS};
    // The gaps flag is expected only in its true form. The "" entries in the cases show that the
    // attribute is absent when no gap exists, while the unaligned flag is published both ways.
    const std::string gaps = Operations::FlagValue(ATTR_NAME_ARRAY_HAS_GAPS, true);
    const std::string aligned = Operations::FlagValue(ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES, false);
    const std::string unaligned = Operations::FlagValue(ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES, true);
    // Drive 1 with 4096-byte blocks (and more of them, so that drive 0 stays
    // the smallest): an alignment of 8 blocks.
    const std::string fourK = R"(,"blockLength":4096)";
    struct Case {
        const char* what;
        // A non-empty value also doubles drive 1's size, so drive 0, at kBlocks of 512 bytes,
        // stays the smallest drive.
        std::string disk;  // more members of data drive 1
        std::vector<std::string> logical;
        std::vector<std::string> expected;  // the values of the names, in their order
    };
    // Stripe exponent 9: 2^18 bytes, 512 blocks.
    const Case cases[] = {
        {"two drives end to end",
         "",
         {Placed(0, 0, 1000, 0), Placed(1, 1000, 500, 0)},
         {"", "1500", "1", "1997000", "4096", aligned, ATTR_VALUE_STATUS_OK}},
        {"end to end on 4096-byte blocks: the next offset rounds up to 8 blocks",
         fourK,
         {Placed(0, 0, 1000, 0), Placed(1, 1000, 500, 0)},
         {"", "1504", "1", "1996992", "4096", aligned, ATTR_VALUE_STATUS_OK}},
        {"a space of more than an alignment unit is a gap",
         "",
         {Placed(0, 0, 1000, 9), Placed(1, 3072, 500, 9)},
         {gaps, "3572", "1", "1992856", "524288", aligned, ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS}},
        {"a space within the stripe is slack; each drive starts on its stripe",
         "",
         {Placed(0, 0, 1000, 9), Placed(1, 1024, 100, 9)},
         {"", "1124", "1", "1997752", "524288", aligned, ATTR_VALUE_STATUS_OK}},
        {"a space of exactly one alignment unit is a gap",
         "",
         {Placed(0, 0, 1024, 9), Placed(1, 1536, 500, 9)},
         {gaps, "2036", "1", "1995928", "262144", aligned, ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS}},
        {"a space of one block less is slack",
         "",
         {Placed(0, 0, 1025, 9), Placed(1, 1536, 500, 9)},
         {"", "2036", "1", "1995928", "262144", aligned, ATTR_VALUE_STATUS_OK}},
        {"a first drive beyond its stripe leaves a gap before it",
         "",
         {Placed(0, 1024, 100, 9)},
         {gaps, "1124", "0", "1997752", "524288", aligned, ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS}},
        {"an odd start: the block size is the largest aligned block; off the 4096-byte grid it is unaligned",
         fourK,
         {Placed(0, 0, 1001, 0), Placed(1, 1001, 100, 0)},
         {"", "1104", "1", "1997776", "512", unaligned, ATTR_VALUE_STATUS_OK}},
        {"a stripe exponent too large for 64 bits counts as no stripe",
         "",
         {Placed(0, 0, 1000, 200), Placed(1, 1000, 500, 200)},
         {"", "1500", "1", "1997000", "4096", aligned, ATTR_VALUE_STATUS_OK}},
        {"a start at 2^21 blocks does not limit the aligned block size",
         "",
         {Placed(0, 0, 2097152, 0), Placed(1, 2097152, 100, 0)},
         {"", "2097252", "1", "0", "0", aligned, ATTR_VALUE_STATUS_OK}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drive 1 keeps kBlocks when no extra members are given, and gets twice that when it has
        // 4096-byte blocks.
        Load({SizedDisk(0, kBlocks), SizedDisk(1, c.disk.empty() ? kBlocks : 2 * kBlocks, c.disk)}, c.logical);
        EXPECT_EQ(Values(names), c.expected);
    }
}

TEST_F(ArrayRead, ReportsTheLogicalDrivesStatesOnTheArray)
{
    // A false transforming or fault-tolerant flag shows up as "" because it is not published. The
    // spare mode is always expected, with dedicated as the value when roaming spares are not
    // configured.
    const std::vector<std::string> names = {ATTR_NAME_STATUS, ATTR_NAME_IS_ARRAY_TRANSFORMING,
                                            ATTR_NAME_HAS_FAULT_TOLERANT_DRIVE, ATTR_NAME_SPARE_REBUILD_MODE};
    struct Case {
        const char* what;
        std::string configuration;
        std::vector<std::string> expected;  // the values of the names, in their order
    };
    const Case cases[] = {
        {"a plain drive",
         "",
         {ATTR_VALUE_STATUS_OK, "", "", ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED}},
        {"recovering, fault tolerant, roaming spares",
         R"(,"status":5,"faultTolerance":1,"roamingSpares":true)",
         {ATTR_VALUE_STATUS_OK, Operations::FlagValue(ATTR_NAME_IS_ARRAY_TRANSFORMING, true), Operations::FlagValue(ATTR_NAME_HAS_FAULT_TOLERANT_DRIVE, true), ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING}},
        {"being erased",
         R"(,"erasing":true)",
         {ATTR_VALUE_STATUS_HAS_ERASING_DRIVE, "", "", ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The extra configuration is appended to the logical drive's own members, after its stripe
        // exponent.
        Load(Disks(2), {Placed(0, 0, 1000, 0, c.configuration)});
        EXPECT_EQ(Values(names), c.expected);
    }
}

TEST_F(ArrayRead, AFailedLogicalDriveReadLeavesTheArrayWithoutStatus)
{
    Load(Disks(2), {Placed(0, 0, 1000, 0, R"(,"roamingSpares":true)")});
    const DevicePtr array = FirstArray();
    // Status and free blocks from Load's read are removed first, so only the failing read below
    // could bring them back.
    array->RemoveAttribute(ATTR_NAME_STATUS);
    array->RemoveAttribute(ATTR_NAME_FREE_BLOCKS);
    // The fault is a controller command, not a disk command, and it makes the whole read fail.
    FailCtrl0Command("BMIC READ 0x50");
    EXPECT_FALSE(ReadAgain().IsSuccess());
    // After the failed read, status and free blocks stay absent, and the spare mode reads
    // dedicated even though the configuration asks for roaming spares.
    EXPECT_EQ(Read({ATTR_NAME_STATUS, ATTR_NAME_FREE_BLOCKS, ATTR_NAME_SPARE_REBUILD_MODE}),
              (Attributes{{ATTR_NAME_STATUS, ""},
                          {ATTR_NAME_FREE_BLOCKS, ""},
                          {ATTR_NAME_SPARE_REBUILD_MODE, ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED}}));
}

TEST_F(ArrayRead, ASpareSmallerThanTheDataDrivesMakesTheArraySpareTooSmall)
{
    struct Case {
        const char* what;
        unsigned spare;     // the array's spare: disk 2 is smaller, disk 3 as large
        bool forgetBlocks;  // read again once the spare's total blocks are unknown
        std::string status;
    };
    // The first two cases check the status left by Load's read. Only the third reads again, after
    // the spare's total blocks have been removed, and a spare of unknown size does not make the
    // array's spare too small.
    const Case cases[] = {
        {"a spare of the same size", 3, false, ATTR_VALUE_STATUS_OK},
        {"a smaller spare", 2, false, ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL},
        {"a smaller spare whose size is not known", 2, true, ATTR_VALUE_STATUS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Disk 2 is one block smaller than the data drives, and disk 3 is the same size as them.
        Load({SizedDisk(0, kBlocks), SizedDisk(1, kBlocks), SizedDisk(2, kBlocks - 1), SizedDisk(3, kBlocks)},
             {LogicalDrive(0, R"({"data":[0,1],"spares":[)" + std::to_string(c.spare) + "]}",
                           R"({"blocksPerDrive":1000})")});
        if (c.forgetBlocks) {
            // This takes every drive of spare type under the controller, which here is only the
            // chosen spare.
            for (const DevicePtr& drive : Operations::FindDevicesOfType(
                     Controller(), ATTR_NAME_DRIVE_TYPE, Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_SPARE))) {
                drive->RemoveAttribute(ATTR_NAME_TOTAL_BLOCKS);
            }
            ASSERT_TRUE(ReadAgain().IsSuccess());
        }
        EXPECT_EQ(FirstArray()->GetAttributeText(ATTR_NAME_STATUS), c.status);
    }
}

TEST_F(ArrayRead, ReportsDataDrivesFailedByAPredictiveSpareRebuildWhereTheControllerRunsThem)
{
    const std::string name = ATTR_NAME_HAS_FAILED_DRIVES_FROM_PREDICTIVE_SPARE_REBUILD;
    struct Case {
        const char* what;
        bool enabled;
        unsigned failedDrive;  // the physical drive failed by the rebuild
        std::string value;
    };
    const Case cases[] = {
        {"a data drive of the array", true, 1, Operations::FlagValue(name, true)},
        {"a drive of another array", true, 2, Operations::FlagValue(name, false)},
        {"the rebuild not enabled", false, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first array holds data drives 0 and 1; drives 2 and 3 belong to the second array.
        Load(Disks(4), {LogicalDrive(0, R"({"data":[0,1]})"), LogicalDrive(1, R"({"data":[2,3]})")});
        Controller()->AddAttribute(Attribute(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                             c.enabled ? ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED : "DISABLED"));
        for (const DevicePtr& drive : Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
            // The drive is matched by its device number, not by its position in the child list.
            if (dynamic_cast<const Schema::PhysicalDrive&>(*drive).GetDeviceNumber() == c.failedDrive) {
                drive->AddAttribute(Attribute(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED_DUE_TO_PSA));
            }
        }
        // The attribute is removed first, so the value after the read comes only from that read. A
        // disabled rebuild leaves it absent.
        FirstArray()->RemoveAttribute(name);
        ASSERT_TRUE(ReadAgain().IsSuccess());
        EXPECT_EQ(FirstArray()->GetAttributeText(name), c.value);
    }
}

TEST_F(ArrayRead, ReportsAFailedPathOfALogicalDriveBehindAMultiPathController)
{
    struct Case {
        const char* what;
        bool multiPath;
        bool pathFailure;
        std::string status;
    };
    const Case cases[] = {
        {"a failed path", true, true, ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE},
        {"every path up", true, false, ATTR_VALUE_MULTI_DOMAIN_STATUS_OK},
        {"no multi-path support", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(Disks(2), {Placed(0, 0, 1000, 0, c.pathFailure ? R"(,"pathFailure":true)" : "")});
        // The flag is published after Load, so only ReadAgain sees it. Without multi-path support,
        // no status is published even when a path has failed.
        Operations::PublishFlag(*Controller(), ATTR_NAME_MULTI_PATH_SUPPORTED, c.multiPath);
        // The status from Load's read is removed so that the check sees only what ReadAgain
        // writes.
        FirstArray()->RemoveAttribute(ATTR_NAME_MULTI_DOMAIN_STATUS);
        ASSERT_TRUE(ReadAgain().IsSuccess());
        EXPECT_EQ(FirstArray()->GetAttributeText(ATTR_NAME_MULTI_DOMAIN_STATUS), c.status);
    }
}

TEST_F(ArrayRead, TakesTheInterfaceFromTheFirstUsableDataDrive)
{
    // Data drive 0 reports SATA, drive 1 SAS.
    const std::string sata = R"(,"report":{"interfaceCode":1})";
    // The SATA interface code on an unusable drive: in the last case, it is drive 0's interface
    // that remains once both drives are unusable.
    const std::string unusableSata = R"(,"report":{"interfaceCode":1,"stateFlags":0})";
    const std::string unusable = R"(,"report":{"stateFlags":0})";
    struct Case {
        const char* what;
        std::string first;   // more members of data drive 0
        std::string second;  // of data drive 1
        std::string interface;
    };
    // Drive 1 reports the default SAS interface. It wins whenever it is usable, and drive 0's SATA
    // shows only when neither drive is usable.
    const Case cases[] = {
        {"every drive usable: the last one read", sata, "", ATTR_VALUE_INTERFACE_SAS},
        {"the first not usable: the next usable one", unusableSata, "", ATTR_VALUE_INTERFACE_SAS},
        {"none usable: the drive that stopped the scan", unusableSata, unusable, ATTR_VALUE_INTERFACE_SATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load({SizedDisk(0, kBlocks, c.first), SizedDisk(1, kBlocks, c.second)}, {Placed(0, 0, 1000, 0)});
        EXPECT_EQ(FirstArray()->GetAttributeText(ATTR_NAME_INTERFACE), c.interface);
    }
}

TEST_F(ArrayRead, PublishesTheAccelerationModeWhereTheControllerSupportsIoBypass)
{
    struct Case {
        const char* what;
        bool ioBypass;
        bool acceleratedPath;  // the logical drive's configuration
        std::string mode;
    };
    const Case cases[] = {
        {"an accelerated path", true, true, ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH},
        {"no accelerated path", true, false, ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT},
        {"no I/O bypass", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(Disks(2), {Placed(0, 0, 1000, 0, c.acceleratedPath ? R"(,"acceleratedPath":true)" : "")});
        // The array takes its path from a discovery that sees the controller's support.
        Operations::PublishFlag(*Controller(), ATTR_NAME_IO_BYPASS_SUPPORTED, c.ioBypass);
        Operations::DiscoverArray discover;
        // The discovery visit comes after the flag is published and before the read, because
        // without it the array would keep the path found at Load.
        ASSERT_TRUE(discover.visit(dynamic_cast<Schema::ArrayController&>(*Controller())).IsSuccess());
        // The mode is removed so that ReadAgain alone decides it. Without I/O bypass support, it
        // stays absent.
        FirstArray()->RemoveAttribute(ATTR_NAME_ACCELERATION_MODE);
        ASSERT_TRUE(ReadAgain().IsSuccess());
        EXPECT_EQ(FirstArray()->GetAttributeText(ATTR_NAME_ACCELERATION_MODE), c.mode);
    }
}

}  // namespace
