// How far a logical drive's rebuild, expansion or parity initialisation has
// come, as a re-enumeration reads it from SENSE LOGICAL DRIVE STATUS and as
// the expand and rebuild progress read reports it on demand; the physical
// drives of a rebuild, on controllers of up to 128 and of 512 drives.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "velk/core/DeviceFinder.h"
#include "velk/core/Filter.h"
#include "velk/operations/drive/ReadExpandRebuildInfo.h"
#include "velk/operations/drive/ReadLogicalDriveInfo.h"
#include "velk/schema/ArrayController.h"
#include "velk/system/CommandCache.h"
#include "volume_machine.h"

namespace {

using namespace volumetest;

// This is the status read behind both the re-enumeration and the on-demand read; tests count it in
// the sent log and make it fail.
constexpr const char* kStatusRead = "BMIC READ 0x12";

// Status codes of the status reply's byte 0.
constexpr int kFailed = 1;
// These are the only byte-0 codes the cases use. Status 0 is used directly below for a drive with
// nothing in progress.
constexpr int kReadyForRecovery = 4;
constexpr int kRecovering = 5;
constexpr int kExpanding = 10;
constexpr int kQueuedForExpansion = 12;
constexpr int kRpiInProgress = 18;
constexpr int kEncryptionMigration = 22;

// A RAID 1+0 configuration needing `needed` drives for its fault tolerance,
// 1000 blocks per drive and 2000 usable, with the given status fields.
std::string Mirrored(int status, const std::string& fields, unsigned needed = 2)
{
    // The extra fields follow a comma only when given, so an empty string still yields valid JSON.
    // blocksPerDrive 1000 is the reference for rebuild percentages, usableBlocks 2000 the one for
    // expansion.
    return R"({"faultTolerance":2,"faultToleranceDrives":)" + std::to_string(needed) +
           R"(,"blocksPerDrive":1000,"usableBlocks":2000,"status":)" + std::to_string(status) +
           (fields.empty() ? "" : "," + fields) + "}";
}

// Every expected vector in this file lists its texts in this order.
const std::vector<std::string> kProgress = {
    ATTR_NAME_BLOCKS_LEFT_TO_REBUILD,   ATTR_NAME_REBUILD_PERCENT_COMPLETE,
    ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE, ATTR_NAME_BLOCKS_LEFT_TO_EXPAND,
    ATTR_NAME_EXPAND_PERCENT_COMPLETE,  ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED,
};

class Progress : public VolumeMachine {
protected:
    // The progress attributes of logical drive 0, "-" for each absent one.
    std::vector<std::string> ProgressOf(const DevicePtr& device)
    {
        std::vector<std::string> texts;
        for (const std::string& name : kProgress) {
            // A null device yields "-" for every name instead of dereferencing it.
            texts.push_back(device && device->HasAttribute(name) ? device->GetAttributeText(name) : "-");
        }
        return texts;
    }

    DevicePtr PhysicalDrive(unsigned number)
    {
        // The search starts at the controller and matches on both type and device number. It
        // returns whatever Find gives, and callers dereference it directly.
        Core::DeviceFinder finder(Controller());
        finder.AddAttribute({ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_PHYSICAL_DRIVE))});
        finder.AddAttribute({ATTR_NAME_DEVICE_NUMBER, Core::AttributeValue(std::to_string(number))});
        return finder.Find(2);
    }

    // The physical drives' statuses as their own read would give them (OK
    // unless listed as failed), then logical drive 0 read again, as a
    // re-enumeration reads it after its drives.
    void ReadAfterDrives(unsigned drives, const std::vector<unsigned>& failed = {})
    {
        // Every drive 0 to drives-1 gets OK or FAILED first, so any rebuilding or waiting status
        // afterwards comes from the logical drive's read.
        for (unsigned n = 0; n < drives; ++n) {
            const bool bad = std::find(failed.begin(), failed.end(), n) != failed.end();
            PhysicalDrive(n)->AddAttribute(
                {ATTR_NAME_STATUS, Core::AttributeValue(std::string(bad ? ATTR_VALUE_STATUS_FAILED : ATTR_VALUE_STATUS_OK))});
        }
        Operations::ReadLogicalDriveInfo read;
        // ASSERT_EQ in a void helper returns only from the helper; the calling test keeps running
        // after a failure.
        ASSERT_EQ(read.visit(*Volume(0)).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    }

    std::string StatusOf(unsigned drive) { return PhysicalDrive(drive)->GetAttributeText(ATTR_NAME_STATUS); }

    static Core::OperationReturn ReadProgress(const DevicePtr& drive)
    {
        // A fresh operation on each call, so consecutive reads share no operation state.
        Operations::ReadExpandRebuildInfo operation;
        return operation.visit(*drive);
    }

    static bool Offered(const DevicePtr& drive)
    {
        Operations::ReadExpandRebuildInfo operation;
        // Offered is true only when the operation's filter makes it available on this drive; the
        // tests use it to see when the on-demand read applies.
        return Core::ApplyFilter(operation.GetFilter(), drive).available;
    }
};

TEST_F(Progress, RebuildExpansionAndParityInitialisationByStatus)
{
    const struct {
        const char* what;
        std::string configuration;
        std::vector<std::string> expected;  // in the order of kProgress
    } cases[] = {
        {"recovering, two drives of the two needed in the rebuild",
         Mirrored(kRecovering, R"("blocksLeft":250,"rebuildDrives":[0,1])"),
         {"250", "75.000000", "37.500000", "-", "-", "-"}},
        {"recovering, one drive of the two needed", Mirrored(kRecovering, R"("blocksLeft":250,"rebuildDrives":[1])"),
         {"250", "75.000000", "87.500000", "-", "-", "-"}},
        {"recovering, more drives in the rebuild than needed",
         Mirrored(kRecovering, R"("blocksLeft":250,"rebuildDrives":[0,1,2])"),
         {"250", "75.000000", "-", "-", "-", "-"}},
        {"recovering, no drives needed for fault tolerance",
         Mirrored(kRecovering, R"("blocksLeft":250,"rebuildDrives":[1])", 0), {"250", "75.000000", "-", "-", "-", "-"}},
        {"recovering with more blocks left than the drive has", Mirrored(kRecovering, R"("blocksLeft":4000)"),
         {"4000", "0.000000", "100.000000", "-", "-", "-"}},
        {"recovering, blocks left past 32 bits", Mirrored(kRecovering, R"("blocksLeft":6000000000)"),
         {"6000000000", "0.000000", "100.000000", "-", "-", "-"}},
        {"ready for recovery", Mirrored(kReadyForRecovery, R"("blocksLeft":1000,"rebuildDrives":[1])"),
         {"1000", "0.000000", "-", "-", "-", "-"}},
        {"expanding", Mirrored(kExpanding, R"("blocksLeft":500)"), {"-", "-", "-", "500", "75.000000", "-"}},
        {"an encryption migration runs as an expansion", Mirrored(kEncryptionMigration, R"("blocksLeft":1500)"),
         {"-", "-", "-", "1500", "25.000000", "-"}},
        {"queued for expansion", Mirrored(kQueuedForExpansion, R"("blocksLeft":2000)"),
         {"-", "-", "-", "2000", "0.000000", "-"}},
        {"failed", Mirrored(kFailed, R"("blocksLeft":100)"), {"-", "-", "-", "-", "-", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load(Disks(4), {LogicalDrive(0, DataDrives(0, 3), c.configuration)});
        EXPECT_EQ(ProgressOf(Volume(0)), c.expected);
    }
}

TEST_F(Progress, ParityInitialisation)
{
    // A controller that supports rapid parity initialisation keeps such a drive.
    Load(Disks(4), {LogicalDrive(0, DataDrives(0, 3), Mirrored(kRpiInProgress, R"("blocksLeft":100)"))},
         {{"featurePages", R"([{"page":1,"subpage":1,"data":"04"},{"page":4,"subpage":1,"data":"0202"}])"}});
    EXPECT_EQ(ProgressOf(Volume(0)), (std::vector<std::string>{"-", "-", "-", "-", "-", "90.000000"}));
}

TEST_F(Progress, AReferenceCountOfZeroGivesNoPercentage)
{
    // Neither configuration gives blocksPerDrive or usableBlocks, so blocks left is published but
    // the percentages are left out rather than divided by zero.
    Load(Disks(2), {LogicalDrive(0, DataDrives(0, 1),
                                 R"({"faultTolerance":2,"faultToleranceDrives":1,"status":5,"blocksLeft":7,"rebuildDrives":[1]})"),
                    LogicalDrive(1, DataDrives(0, 1), R"({"faultTolerance":2,"faultToleranceDrives":1,"status":10,"blocksLeft":9})")});
    EXPECT_EQ(ProgressOf(Volume(0)), (std::vector<std::string>{"7", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(ProgressOf(Volume(1)), (std::vector<std::string>{"-", "-", "-", "9", "-", "-"}));
}

TEST_F(Progress, TheDrivesOfARebuildAreMarked)
{
    // Drive 3 is rebuilt; 1 and 2 wait their turn; 0 is failed and keeps
    // its status; 4 is no drive of the rebuild.
    Load(Disks(5), {LogicalDrive(0, R"({"data":[0,1,2,3],"failed":[0]})",
                                 Mirrored(kRecovering, R"("blocksLeft":10,"rebuildDrives":[0,1,2,3],"rebuildingDrive":3)"))});
    ReadAfterDrives(5, {0});
    EXPECT_EQ(StatusOf(3), ATTR_VALUE_STATUS_REBUILDING);
    EXPECT_EQ(StatusOf(1), ATTR_VALUE_STATUS_REBUILD_WAIT);
    EXPECT_EQ(StatusOf(2), ATTR_VALUE_STATUS_REBUILD_WAIT);
    EXPECT_EQ(StatusOf(0), ATTR_VALUE_STATUS_FAILED);
    EXPECT_EQ(StatusOf(4), ATTR_VALUE_STATUS_OK);
}

TEST_F(Progress, AControllerOf512DrivesPlacesItsRebuildMapAndMarksByOffset)
{
    // With a 512-drive controller, the rebuilding drive is named by a 16-bit number. 300 matches
    // none of the four disks, so drives 2 and 3 only wait. Progress is 500 of 1000 left, giving
    // 50, and fault tolerance (0 + 0.5) / 2 = 25.
    const std::vector<std::pair<std::string, std::string>> wide = {{"maxPhysicalDrives", "512"}};
    // The drive being rebuilt named only by its 16-bit number, past what
    // the 8-bit field holds.
    Load(Disks(4), {LogicalDrive(0, DataDrives(0, 3),
                                 Mirrored(kRecovering, R"("blocksLeft":500,"rebuildDrives":[2,3],"rebuildingDrive":300)"))},
         wide);
    ReadAfterDrives(4);
    EXPECT_EQ(ProgressOf(Volume(0)), (std::vector<std::string>{"500", "50.000000", "25.000000", "-", "-", "-"}));
    EXPECT_EQ(StatusOf(2), ATTR_VALUE_STATUS_REBUILD_WAIT);
    EXPECT_EQ(StatusOf(3), ATTR_VALUE_STATUS_REBUILD_WAIT);

    // No drive named: those whose per-drive byte marks them (1 to 99) are rebuilt.
    Load(Disks(4), {LogicalDrive(0, DataDrives(0, 3),
                                 Mirrored(kRecovering, R"("blocksLeft":500,"rebuildDrives":[1,2],)"
                                                       R"("rebuildMarks":[{"drive":1,"mark":1},{"drive":2,"mark":100},{"drive":3,"mark":99}])"))},
         wide);
    ReadAfterDrives(4);
    EXPECT_EQ(StatusOf(1), ATTR_VALUE_STATUS_REBUILDING);
    EXPECT_EQ(StatusOf(3), ATTR_VALUE_STATUS_REBUILDING);
    EXPECT_EQ(StatusOf(2), ATTR_VALUE_STATUS_REBUILD_WAIT);
    EXPECT_EQ(StatusOf(0), ATTR_VALUE_STATUS_OK);
}

TEST_F(Progress, AControllerOf128DrivesKeepsItsRebuildMapInTheRecord)
{
    // Its per-drive marks are no field of its replies.
    Load(Disks(4), {LogicalDrive(0, DataDrives(0, 3),
                                 Mirrored(kRecovering, R"("blocksLeft":500,"rebuildDrives":[1,2],"rebuildingDrive":2,)"
                                                       R"("rebuildMarks":[{"drive":3,"mark":5}])"))},
         {{"maxPhysicalDrives", "128"}});
    ReadAfterDrives(4);
    EXPECT_EQ(ProgressOf(Volume(0)), (std::vector<std::string>{"500", "50.000000", "25.000000", "-", "-", "-"}));
    EXPECT_EQ(StatusOf(2), ATTR_VALUE_STATUS_REBUILDING);
    EXPECT_EQ(StatusOf(1), ATTR_VALUE_STATUS_REBUILD_WAIT);
    EXPECT_EQ(StatusOf(3), ATTR_VALUE_STATUS_OK);
}

TEST_F(Progress, ARebuildMapPlacedPastTheReplyIsNotRead)
{
    // Firmware that points every map past its reply: the rebuild's drives
    // are unknown, so no fault-tolerance percentage and no member marks.
    Load(Disks(4), {LogicalDrive(0, DataDrives(0, 3),
                                 Mirrored(kRecovering, R"("blocksLeft":500,"rebuildDrives":[2,3],)"
                                                       R"("rebuildMarks":[{"drive":1,"mark":1}])"))},
         {{"maxPhysicalDrives", "512"}, {"mapOffset", "65000"}});
    ReadAfterDrives(4);
    EXPECT_EQ(ProgressOf(Volume(0)), (std::vector<std::string>{"500", "50.000000", "-", "-", "-", "-"}));
    for (unsigned n = 0; n < 4; ++n) {
        EXPECT_EQ(StatusOf(n), ATTR_VALUE_STATUS_OK);
    }
}

TEST_F(Progress, OnDemandReadOfARebuild)
{
    // Drive 1 has status 0 and nothing in progress, so the on-demand read is not offered for it.
    Load(Disks(4), {LogicalDrive(0, DataDrives(0, 3), Mirrored(kRecovering, R"("blocksLeft":250,"rebuildDrives":[2,3])")),
                    LogicalDrive(1, DataDrives(0, 3), Mirrored(0, ""))});
    EXPECT_TRUE(Offered(Volume(0)));
    EXPECT_FALSE(Offered(Volume(1)));

    // The log is cleared so the count covers only the two on-demand reads. Both reads put their
    // values on the result and leave the same values on the drive.
    plat::test::requestLog().clear();
    const Core::OperationReturn first = ReadProgress(Volume(0));
    const Core::OperationReturn second = ReadProgress(Volume(0));
    for (const Core::OperationReturn* result : {&first, &second}) {
        EXPECT_EQ(result->GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(result->GetAttributeText(ATTR_NAME_REBUILD_PERCENT_COMPLETE), "75.000000");
        EXPECT_EQ(result->GetAttributeText(ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE), "37.500000");
        EXPECT_EQ(result->GetAttributeText(ATTR_NAME_BLOCKS_LEFT_TO_REBUILD), "250");
    }
    EXPECT_EQ(ProgressOf(Volume(0)), (std::vector<std::string>{"250", "75.000000", "37.500000", "-", "-", "-"}));
    // Each read asks the controller.
    unsigned reads = 0;
    for (const std::string& command : Sent()) {
        reads += command == kStatusRead ? 1 : 0;
    }
    EXPECT_EQ(reads, 2u);
}

// With the command cache on, the re-enumeration's status read is kept, yet
// every on-demand read reaches the controller.
class CachedProgress : public Progress {
protected:
    // The flag is set in the constructor so the fixture's later setup and loads run with the
    // command cache on.
    CachedProgress() { commandCache_ = true; }
};

TEST_F(CachedProgress, EachOnDemandReadAsksTheControllerPastTheCommandCache)
{
    Load(Disks(4), {LogicalDrive(0, DataDrives(0, 3), Mirrored(kRecovering, R"("blocksLeft":250)"))});
    // The controller's device address is the key under which the cache is checked.
    const std::string address = dynamic_cast<Schema::ArrayController&>(*Controller()).GetDeviceAddress();
    ASSERT_TRUE(Core::SysMod::IsDeviceCacheEnabled(address));
    plat::test::requestLog().clear();
    EXPECT_EQ(ReadProgress(Volume(0)).GetAttributeText(ATTR_NAME_BLOCKS_LEFT_TO_REBUILD), "250");

    // The rebuild goes on: the controller now reports 100 blocks left.
    std::vector<uint8_t> status(1536, 0);
    status[0] = kRecovering;
    status[421] = 100;
    ASSERT_TRUE(plat::test::setManagementReads("\\\\.\\Scsi1:", {{0x12, status}}));
    EXPECT_EQ(ReadProgress(Volume(0)).GetAttributeText(ATTR_NAME_BLOCKS_LEFT_TO_REBUILD), "100");
    const std::vector<std::string> sent = Sent();
    // Two status reads since the clear mean neither on-demand read was answered from the cache.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kStatusRead), 2);
}

TEST_F(Progress, OnDemandReadByStatus)
{
    const struct {
        const char* what;
        std::string configuration;
        std::vector<std::string> expected;  // on the drive and the result, in the order of kProgress
    } cases[] = {
        {"expanding", Mirrored(kExpanding, R"("blocksLeft":500)"), {"-", "-", "-", "500", "75.000000", "-"}},
        {"ready for recovery: the percentage only", Mirrored(kReadyForRecovery, R"("blocksLeft":1000)"),
         {"-", "0.000000", "-", "-", "-", "-"}},
        {"queued for expansion: the percentage only", Mirrored(kQueuedForExpansion, R"("blocksLeft":2000)"),
         {"-", "-", "-", "-", "0.000000", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load(Disks(2), {LogicalDrive(0, DataDrives(0, 1), c.configuration)});
        ASSERT_TRUE(Offered(Volume(0)));
        const Core::OperationReturn result = ReadProgress(Volume(0));
        EXPECT_EQ(ProgressOf(Volume(0)), c.expected);
        std::vector<std::string> onResult;
        for (const std::string& name : kProgress) {
            onResult.push_back(result.HasAttribute(name) ? result.GetAttributeText(name) : "-");
        }
        EXPECT_EQ(onResult, c.expected);
    }
}

TEST_F(Progress, OnDemandReadAfterTheRebuildEnded)
{
    // What an earlier read left on a drive the controller now reports OK.
    Load(Disks(2), {LogicalDrive(0, DataDrives(0, 1), Mirrored(0, ""))});
    const DevicePtr drive = Volume(0);
    for (const std::string& name : kProgress) {
        drive->AddAttribute({name, Core::AttributeValue(std::string("1"))});
    }
    ASSERT_TRUE(Offered(drive));
    const Core::OperationReturn result = ReadProgress(drive);
    EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_OK);
    // The parity initialisation percentage is not this read's.
    EXPECT_EQ(ProgressOf(drive), (std::vector<std::string>{"-", "-", "-", "-", "-", "1"}));
    std::vector<std::string> onResult;
    for (auto it = result.BeginAttributes(); it != result.EndAttributes(); ++it) {
        onResult.push_back(it->first + "=" + it->second.ToString());
    }
    EXPECT_EQ(onResult, (std::vector<std::string>{std::string(ATTR_NAME_STATUS) + "=" + ATTR_VALUE_STATUS_SUCCESS}));
    EXPECT_FALSE(Offered(drive));
}

TEST_F(Progress, AFailedOnDemandReadLeavesNoProgress)
{
    // The load published 250 blocks left and 75 percent. The failed read must remove them all,
    // return a failing status with a low-level or SCSI status, and leave the drive's recovering
    // status.
    Load(Disks(2), {LogicalDrive(0, DataDrives(0, 1), Mirrored(kRecovering, R"("blocksLeft":250)"))});
    const DevicePtr drive = Volume(0);
    FailCtrl0Command(kStatusRead);
    const Core::OperationReturn result = ReadProgress(drive);
    EXPECT_NE(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_TRUE(result.HasAttribute(ATTR_NAME_LOW_LEVEL_STATUS) || result.HasAttribute(ATTR_NAME_SCSI_STATUS));
    EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_RECOVERING);
    EXPECT_EQ(ProgressOf(drive), (std::vector<std::string>{"-", "-", "-", "-", "-", "-"}));
}

}  // namespace
