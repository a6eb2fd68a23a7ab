// Sending a command on behalf of an operation: what a failed send leaves on
// the operation's result, and that a failed result sends nothing more.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cached_controller.h"
#include "example_machine.h"
#include "velk/commands/BmicCommand.h"
#include "velk/commands/ScsiCommand.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/AttributeConstants.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/system/BMICForwardDevice.h"
#include "velk/system/ConcreteBMICDevice.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace {

using namespace systemtest;
using namespace systemtest::cached;
using Kind = sim::FaultAction::Kind;
using Attributes = std::map<std::string, std::string>;

// Identify controller as a command object.
struct Identify : BmicCommand {
    // Filling with 0xEE lets a test tell the bytes the controller wrote from the ones it left
    // alone.
    std::vector<uint8_t> data = std::vector<uint8_t>(1024, 0xEE);
    Identify() {
        Interface::SysMod::Command::BMICRequest& r = *GetRequest();
        r.bOpcode = 0x11;
        // The request borrows the member vector's storage, so the buffer lives exactly as long as
        // the command object.
        r.pData = data.data();
        r.u32DataLength = 1024;
    }
};

// Only these seven names are compared; any other attribute on a result is ignored.
const char* const kStatusNames[] = {ATTR_NAME_STATUS,     ATTR_NAME_LOW_LEVEL_STATUS, ATTR_NAME_SCSI_COMMAND_STATUS,
                                    ATTR_NAME_SCSI_STATUS, ATTR_NAME_SCSI_SENSE_KEY,   ATTR_NAME_SCSI_ASC,
                                    ATTR_NAME_SCSI_ASCQ};

// The status attributes the result holds.
Attributes statusOf(const Core::OperationReturn& result) {
    // Only attributes the result holds go into the map, so comparing maps also checks that
    // unpublished statuses stay absent.
    Attributes held;
    for (const char* name : kStatusNames) {
        if (result.HasAttribute(name)) {
            held[name] = result.GetAttributeText(name);
        }
    }
    return held;
}

// Builds the six attributes a SCSI-level failure publishes, without a low-level status; ASC and
// ASCQ are in decimal, so an ASC of 0x24 is written "36".
Attributes scsiFailure(const char* command, const char* scsi, const char* key, const char* asc, const char* ascq,
                       const char* status) {
    return {{ATTR_NAME_SCSI_COMMAND_STATUS, command}, {ATTR_NAME_SCSI_STATUS, scsi}, {ATTR_NAME_SCSI_SENSE_KEY, key},
            {ATTR_NAME_SCSI_ASC, asc},               {ATTR_NAME_SCSI_ASCQ, ascq},    {ATTR_NAME_STATUS, status}};
}

// The other sense fields keep their defaults.
sim::FaultAction checkCondition(uint8_t key, uint8_t asc, uint8_t ascq) {
    sim::FaultAction action;
    action.kind = Kind::CheckCondition;
    action.sense.key = key;
    action.sense.asc = asc;
    action.sense.ascq = ascq;
    return action;
}

class SendAndPublish : public CachedController {
protected:
    void SetUp() override {
        CachedController::SetUp();
        Operations::RegisterOperations();
        Operations::RegisterFlashOperations();
        plat::test::useVirtualClock(true);
    }
    // Switches the virtual clock off before the base teardown, the reverse of SetUp's order.
    void TearDown() override {
        plat::test::useVirtualClock(false);
        CachedController::TearDown();
    }

    // Built with each fixture object, before SetUp runs, so every test gets a fresh device.
    ConcreteBMICDevice controller{device(kController), 32, 128};
};

TEST_F(SendAndPublish, AFailedResultSendsNothingAndKeepsItsAttributes) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_FAILURE);
    Core::AttributePublisher::Publish(
        result, Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_LOW_LEVEL_STATUS, std::string("5")), false);
    // Snapshot of the failed result's statuses: the failure status and low-level status "5".
    const Attributes before = statusOf(result);
    // This call discards the count so far, so the later sent() counts only what this test sends.
    sent();
    Identify identify;
    // A result that has already failed makes the send return true without sending anything.
    EXPECT_TRUE(SendCommandAndPublishStatus(identify, controller, result));
    EXPECT_EQ(sent(), 0u);
    EXPECT_EQ(statusOf(result), before);
}

TEST_F(SendAndPublish, ASuccessfulSendLeavesTheResultAlone) {
    Core::OperationReturn result;
    Identify identify;
    EXPECT_TRUE(SendCommandAndPublishStatus(identify, controller, result));
    EXPECT_EQ(sent(), 1u);
    // Success publishes only the overall status, with no low-level or SCSI fields.
    EXPECT_EQ(statusOf(result), (Attributes{{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SUCCESS}}));
    // Byte 152 no longer holds the 0xEE fill, so the controller's answer reached the command's
    // buffer.
    EXPECT_EQ(identify.data[152], 64);
}

// A controller command's failures, each onto a fresh result.
TEST_F(SendAndPublish, AFailedControllerCommandPublishesItsStatus) {
    struct Case {
        const char* name;
        sim::FaultAction fault;
        Attributes published;
        // goOn is what the send returns, and it is false in every case.
        bool goOn;
    };
    // The negative case shows the low-level status printed as a signed 32-bit value: 0xE0000235 is
    // 3758096949, and subtracting 2^32 gives -536870347. Controller commands report command status
    // 1. A unit attention (ASC 41, that is 0x29) still counts as a failure with the generic status
    // once the repeats are used up.
    const Case cases[] = {
        {"transport failure", systemError(31),
         {{ATTR_NAME_LOW_LEVEL_STATUS, "31"}, {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_COMMUNICATION_ERROR}}, false},
        {"negative transport error", systemError(0xE0000235u),
         {{ATTR_NAME_LOW_LEVEL_STATUS, "-536870347"}, {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_COMMUNICATION_ERROR}},
         false},
        {"invalid field", checkCondition(sim::scsi::kIllegalRequest, 0x24, 0x00),
         scsiFailure("1", "2", "5", "36", "0", ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB), false},
        {"flash error", checkCondition(sim::scsi::kIllegalRequest, 0x2C, 0x03),
         scsiFailure("1", "2", "5", "44", "3", ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR), false},
        {"unit attention after the last repeat", checkCondition(sim::scsi::kUnitAttention, 0x29, 0x00),
         scsiFailure("1", "2", "6", "41", "0", ATTR_VALUE_STATUS_FAILURE), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing faults before each injection keeps an earlier case's fault from hitting this
        // one.
        plat::test::faults().clear();
        inject(sim::FaultMatch{}, c.fault);
        Core::OperationReturn result;
        Identify identify;
        EXPECT_EQ(SendCommandAndPublishStatus(identify, controller, result), c.goOn);
        EXPECT_EQ(statusOf(result), c.published);
        // A case with no SCSI fields in its attributes still leaves the result failed, so the
        // follow-up below starts from a failure.
        EXPECT_FALSE(result.IsSuccess());

        // The operation's later commands are not sent.
        plat::test::faults().clear();
        sent();
        Identify next;
        // A held-back send returns true and leaves the first failure's attributes exactly as
        // published.
        EXPECT_TRUE(SendCommandAndPublishStatus(next, controller, result));
        EXPECT_EQ(sent(), 0u);
        EXPECT_EQ(statusOf(result), c.published);
    }
}

// A device below no controller refuses the command without a status of its
// own: the all-zero status maps to success, so the operation goes on.
TEST_F(SendAndPublish, AFailedSendWithAnAllZeroStatusCountsAsSuccess) {
    // A default-built forward device has no controller behind it.
    BMICForwardDevice detached;
    Core::OperationReturn result;
    Identify identify;
    EXPECT_TRUE(SendCommandAndPublishStatus(identify, detached, result));
    // The all-zero SCSI fields are still published, but together with a success status.
    EXPECT_EQ(statusOf(result), scsiFailure("0", "0", "0", "0", "0", ATTR_VALUE_STATUS_SUCCESS));
    EXPECT_TRUE(result.IsSuccess());
}

// WRITE BUFFER as a command object, without data.
struct WriteBuffer : ScsiCommand {
    // Opcode 0x3B with the other nine CDB bytes zero-initialised.
    uint8_t cdb[10] = {0x3B};
    WriteBuffer(uint8_t mode, uint32_t offset) {
        cdb[1] = mode;
        // Bytes 3 to 5 hold the offset big-endian, so 0x200 gives 0x00, 0x02, 0x00; bits above 24
        // are dropped by the casts.
        cdb[3] = static_cast<uint8_t>(offset >> 16);
        cdb[4] = static_cast<uint8_t>(offset >> 8);
        cdb[5] = static_cast<uint8_t>(offset);
        Interface::SysMod::Command::SCSIRequest& r = *GetRequest();
        r.u32Direction = 5;
        r.pCdb = cdb;
        // sizeof gives 10, the whole CDB.
        r.u8CdbLength = sizeof cdb;
    }
};

// A drive behind the controller refuses a download with ILLEGAL REQUEST;
// its SCSI path reports command status 0 with it (a controller command
// reports 1), and the sense decides the operation's status either way.
TEST_F(SendAndPublish, ADriveRefusingADownloadGivesTheFlashStatus) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint32_t offset;
        Attributes published;
    };
    // Both refusals use sense key 5 on the SCSI path, with command status 0; only the ASC (36 or
    // 44) changes the published status.
    const Case cases[] = {
        {"segment at an offset", 0x05, 0x200, scsiFailure("0", "2", "5", "36", "0", ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB)},
        {"activation without an image", 0x0F, 0,
         scsiFailure("0", "2", "5", "44", "0", ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh drive device and result for each case, so nothing carries over between them.
        ConcreteSCSIDevice drive(device(kDrive));
        WriteBuffer command(c.mode, c.offset);
        Core::OperationReturn result;
        EXPECT_FALSE(SendCommandAndPublishStatus(command, drive, result));
        EXPECT_EQ(statusOf(result), c.published);
    }
}

// The sample machine's own drives, on the plain SCSI path and behind the
// RAID controller, refuse downloads they cannot take; a flash error a drive
// reports with a qualifier of its own is injected.
class SampleMachineDownloads : public ExampleMachine {
protected:
    void SetUp() override {
        ExampleMachine::SetUp();
        Operations::RegisterOperations();
        Operations::RegisterFlashOperations();
    }
};

// The two sample drives reach the device by different paths, and both must publish the same
// statuses for the same refusals.
TEST_F(SampleMachineDownloads, RefusedDownloadsGiveTheInvalidFieldAndFlashStatuses) {
    struct Case {
        const char* name;
        std::string drive;
        uint8_t mode;
        uint32_t offset;
        std::optional<sim::FaultAction> fault;
        Attributes published;
    };
    // These expected sets are shared by the cases where the simulated drives refuse on their own,
    // without an injected fault.
    const Attributes invalidField = scsiFailure("0", "2", "5", "36", "0", ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB);
    const Attributes flashError = scsiFailure("0", "2", "5", "44", "0", ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR);
    const Case cases[] = {
        {"plain disk, image at an offset", example::sasDisk(), 0x05, 0x200, std::nullopt, invalidField},
        {"plain disk, activation without an image", example::sasDisk(), 0x0F, 0, std::nullopt, flashError},
        {"RAID drive, image at an offset", example::raidDrive(), 0x05, 0x200, std::nullopt, invalidField},
        {"RAID drive, activation without an image", example::raidDrive(), 0x0F, 0, std::nullopt, flashError},
        {"RAID drive, flash error with a qualifier", example::raidDrive(), 0x0E, 0,
         checkCondition(sim::scsi::kIllegalRequest, 0x2C, 0x03),
         scsiFailure("0", "2", "5", "44", "3", ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing both faults and the log makes the single-request check below count only this
        // case.
        plat::test::faults().clear();
        plat::test::requestLog().clear();
        // Only the qualifier case injects a fault, limited to WRITE BUFFER requests.
        if (c.fault) {
            sim::FaultMatch match;
            match.command = "WRITE BUFFER";
            inject(match, *c.fault);
        }
        ConcreteSCSIDevice drive(c.drive);
        WriteBuffer command(c.mode, c.offset);
        Core::OperationReturn result;
        EXPECT_FALSE(SendCommandAndPublishStatus(command, drive, result));
        EXPECT_EQ(statusOf(result), c.published);
        const auto log = requests();
        // A refused download is sent once and not repeated.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].command, "WRITE BUFFER");
    }
}

}  // namespace
