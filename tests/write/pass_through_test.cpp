// The pass-through operations on the example machine's controller, drives
// and expander: what reaches the device, the statuses and sense a raw
// request record gets back, and what the result reports.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pass_through_machine.h"
#include "platform/clock.h"
#include "velk/commands/ATACommand.h"
#include "velk/commands/BMICRequest.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/SCSIRequest.h"
#include "velk/commands/SMPCommand.h"
#include "velk/commands/SMPRequest.h"
#include "velk/commands/ScsiCommand.h"
#include "velk/operations/write/ReadBMICCommand.h"
#include "velk/operations/write/ReadSCSICommand.h"
#include "velk/operations/write/SendATACommand.h"
#include "velk/operations/write/SendSMPCommand.h"
#include "velk/operations/write/WriteBMICCommand.h"
#include "velk/operations/write/WriteSCSICommand.h"
#include "velk/system/ATARequest.h"
#include "velk/system/CommandCache.h"

namespace {

using namespace passthroughtest;
using Interface::SysMod::Command::ATARequest;
using Interface::SysMod::Command::BMICRequest;
using Interface::SysMod::Command::SCSIRequest;
using Interface::SysMod::Command::SMPRequest;

constexpr uint8_t kUnitAttention = 6;
constexpr uint8_t kIllegalRequest = 5;
constexpr uint8_t kInquiry[6] = {0x12, 0, 0, 0, 96, 0};

// A raw INQUIRY with its own data and sense buffers.
struct RawInquiry {
    RawInquiry()
    {
        request.u32Direction = 0;
        request.u32Timeout = 20;
        request.pCdb = kInquiry;
        request.u8CdbLength = sizeof kInquiry;
        request.pData = data.data();
        request.u32DataLength = static_cast<uint32_t>(data.size());
        request.pSense = sense.data();
        request.u32SenseLength = static_cast<uint32_t>(sense.size());
    }
    std::array<uint8_t, 96> data{};
    std::array<uint8_t, 18> sense{};
    SCSIRequest request{};
};

// A raw IDENTIFY CONTROLLER with its own data and sense buffers.
struct RawIdentifyController {
    RawIdentifyController()
    {
        request.u32Direction = 0;
        request.u32Timeout = 20;
        request.bOpcode = 0x11;
        request.pData = data.data();
        request.u32DataLength = static_cast<uint32_t>(data.size());
        request.pSense = sense.data();
        request.u32SenseLength = static_cast<uint32_t>(sense.size());
    }
    std::array<uint8_t, 1024> data{};
    std::array<uint8_t, 32> sense{};
    BMICRequest request{};
};

// A raw IDENTIFY DEVICE into its own buffer.
struct RawIdentifyDevice {
    RawIdentifyDevice()
    {
        request.u32Direction = 0;
        request.u32Timeout = 30;
        request.currentTaskFile.bCommand = 0xEC;
        request.pData = data.data();
        request.u32DataLength = static_cast<uint32_t>(data.size());
    }
    std::array<uint8_t, 512> data{};
    ATARequest request{};
};

using PassThrough = PassThroughMachine;

TEST_F(PassThrough, ARawControllerRequestAnsweringUnitAttentionIsRepeatedAndItsSenseReachesTheCaller)
{
    // The first answer is a unit attention; the repeat fails for good.
    Fail("ctrl0", "BMIC READ 0x11", CheckCondition(kUnitAttention, 0x29), 1);
    Fail("ctrl0", "BMIC READ 0x11", CheckCondition(kIllegalRequest, 0x24), 2);
    RawIdentifyController raw;
    const Core::OperationReturn result =
        Perform<Operations::WriteBMICCommand>(Device(kCtrl0), {PointerArgument(ATTR_NAME_BMIC_REQUEST, &raw.request)});
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_SCSI_SENSE_KEY), "5");
    EXPECT_EQ(Sent("BMIC READ 0x11").size(), 2u);
    EXPECT_EQ(raw.sense[2] & 0x0F, kIllegalRequest);
    EXPECT_EQ(raw.sense[12], 0x24);
    EXPECT_EQ(raw.request.bScsiStatus, 2);
    EXPECT_EQ(raw.request.i32LowLevelStatus, 0);
    // The caller's other fields stay as it set them.
    EXPECT_EQ(raw.request.pSense, raw.sense.data());
    EXPECT_EQ(raw.request.u32Timeout, 20u);
}

TEST_F(PassThrough, ARawControllerRequestAnsweringUnitAttentionOnceSucceedsOnItsRepeat)
{
    Fail("ctrl0", "BMIC READ 0x11", CheckCondition(kUnitAttention, 0x29), 1);
    RawIdentifyController raw;
    const ULONGLONG start = GetTickCount64();
    const Core::OperationReturn result =
        Perform<Operations::WriteBMICCommand>(Device(kCtrl0), {PointerArgument(ATTR_NAME_BMIC_REQUEST, &raw.request)});
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(Sent("BMIC READ 0x11").size(), 2u);
    // The repeat comes two seconds later on the machine's clock.
    EXPECT_EQ(GetTickCount64() - start, 2000u);
    EXPECT_EQ(raw.request.bScsiStatus, 0);
    EXPECT_NE(raw.data, (std::array<uint8_t, 1024>{}));
}

TEST_F(PassThrough, ARawControllerRequestWithoutASenseBufferIsStillRepeated)
{
    Fail("ctrl0", "BMIC READ 0x11", CheckCondition(kUnitAttention, 0x29), 1);
    RawIdentifyController raw;
    raw.request.pSense = nullptr;
    raw.request.u32SenseLength = 0;
    const Core::OperationReturn result =
        Perform<Operations::WriteBMICCommand>(Device(kCtrl0), {PointerArgument(ATTR_NAME_BMIC_REQUEST, &raw.request)});
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(Sent("BMIC READ 0x11").size(), 2u);
    EXPECT_EQ(raw.request.pSense, nullptr);
}

TEST_F(PassThrough, AControllerCommandObjectGetsItsReplyThroughEitherOperation)
{
    for (bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        SenseControllerCommand<IdentifyControllerTrait> identify;
        BmicCommand& command = identify;
        const std::vector<Argument> arguments = {PointerArgument(ATTR_NAME_BMIC_COMMAND, &command)};
        const Core::OperationReturn result = write ? Perform<Operations::WriteBMICCommand>(Device(kCtrl0), arguments)
                                                   : Perform<Operations::ReadBMICCommand>(Device(kCtrl0), arguments);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(command.GetRequest()->bScsiStatus, 0);
    }
    EXPECT_EQ(Sent("BMIC READ 0x11").size(), 2u);
}

TEST_F(PassThrough, AFailedRawSCSIRequestLeavesTheFailureInTheCallersRecordAndSenseBuffer)
{
    Fail("ctrl0bay0", "INQUIRY", CheckCondition(kIllegalRequest, 0x24), 1);
    RawInquiry raw;
    const Core::OperationReturn result =
        Perform<Operations::WriteSCSICommand>(Device(kCtrl0Bay0), {PointerArgument(ATTR_NAME_SCSI_REQUEST, &raw.request)});
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_SCSI_STATUS), "2");
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_SCSI_SENSE_KEY), "5");
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_SCSI_ASC), "36");
    EXPECT_EQ(raw.request.bScsiStatus, 2);
    EXPECT_EQ(raw.sense[2] & 0x0F, kIllegalRequest);
    EXPECT_EQ(raw.sense[12], 0x24);

    Fail("ctrl0bay0", "INQUIRY", SystemError(31), 1);
    RawInquiry lost;
    Perform<Operations::WriteSCSICommand>(Device(kCtrl0Bay0), {PointerArgument(ATTR_NAME_SCSI_REQUEST, &lost.request)});
    EXPECT_NE(lost.request.i32LowLevelStatus, 0);
}

TEST_F(PassThrough, TheReadOperationReportsARawRequestsStatusAndFetchesFreshSense)
{
    RawInquiry good;
    Core::OperationReturn result =
        Perform<Operations::ReadSCSICommand>(Device(kCtrl0Bay0), {PointerArgument(ATTR_NAME_SCSI_REQUEST, &good.request)});
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_SCSI_STATUS), "0");
    EXPECT_TRUE(Sent("REQUEST SENSE").empty());

    // The drive itself holds no sense: the fresh sense replaces the failure's.
    Fail("ctrl0bay0", "INQUIRY", CheckCondition(kIllegalRequest, 0x24), 1);
    RawInquiry failed;
    result = Perform<Operations::ReadSCSICommand>(Device(kCtrl0Bay0),
                                                  {PointerArgument(ATTR_NAME_SCSI_REQUEST, &failed.request)});
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_SCSI_STATUS), "2");
    ASSERT_EQ(Sent("REQUEST SENSE").size(), 1u);
    EXPECT_EQ(Sent("REQUEST SENSE")[0].cdb[4], 128);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_SCSI_SENSE_KEY), "0");
    EXPECT_EQ(failed.request.bScsiStatus, 2);
}

TEST_F(PassThrough, TwoRawInquiriesThroughTheWriteOperationBothReachTheDriveWithTheCacheOn)
{
    Core::SysMod::SetCommandCacheEnabled(true);
    for (int i = 0; i < 2; ++i) {
        RawInquiry raw;
        EXPECT_EQ(Perform<Operations::WriteSCSICommand>(Device(kCtrl0Bay0),
                                                        {PointerArgument(ATTR_NAME_SCSI_REQUEST, &raw.request)})
                      .GetAttributeText(ATTR_NAME_STATUS),
                  ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(raw.data[0] & 0x1F, 0);
    }
    Core::SysMod::SetCommandCacheEnabled(false);
    EXPECT_EQ(Sent("INQUIRY").size(), 2u);
}

TEST_F(PassThrough, ARawIdentifyDeviceReturnsTheDrivesRegistersToTheCaller)
{
    RawIdentifyDevice raw;
    const Core::OperationReturn result =
        Perform<Operations::SendATACommand>(Device(kCtrl0Bay1), {PointerArgument(ATTR_NAME_ATA_REQUEST, &raw.request)});
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    const std::string registers = result.GetAttributeText(ATTR_NAME_ATA_RESULT_REGISTERS);
    EXPECT_EQ(registers.size(), 32u);
    EXPECT_EQ(registers.substr(30), "50") << registers;
    EXPECT_EQ(raw.request.returnedRegisters[10], 0x50);
    EXPECT_EQ(raw.request.currentTaskFile.bCommand, 0xEC);
    // Through the controller the command travels in ATA PASS-THROUGH(16).
    ASSERT_EQ(Sent("ATA PASS-THROUGH(16)").size(), 1u);
    EXPECT_EQ(Sent("ATA PASS-THROUGH(16)")[0].cdb[14], 0xEC);
}

TEST_F(PassThrough, AFailedRawATARequestLeavesTheFailureInTheCallersRecord)
{
    Fail("ctrl0bay1", "ATA PASS-THROUGH(16)", SystemError(31), 1);
    RawIdentifyDevice raw;
    const Core::OperationReturn result =
        Perform<Operations::SendATACommand>(Device(kCtrl0Bay1), {PointerArgument(ATTR_NAME_ATA_REQUEST, &raw.request)});
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ATA_RESULT_REGISTERS).size(), 32u);
    EXPECT_NE(raw.request.i32LowLevelStatus, 0);
}

TEST_F(PassThrough, FiltersOfferEachOperationWhereItsTransportIs)
{
    struct FilterCase {
        const char* device;
        Common::shared_ptr<Core::Filter> filter;
        const char* reason;  // empty: allowed
    };
    const char* const expander = "AC:2993686580,E:8";
    const std::vector<FilterCase> cases = {
        {kCtrl0, Operations::ReadBMICCommand().GetFilter(), ""},
        // "": the SATA drive on the host bus adapter.
        {"", Operations::WriteBMICCommand().GetFilter(), ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_BMIC_DEVICE},
        {kCtrl0Bay0, Operations::ReadSCSICommand().GetFilter(), ""},
        {kCtrl0Bay1, Operations::SendATACommand().GetFilter(), ""},
        {kCtrl0Bay0, Operations::SendATACommand().GetFilter(), ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE},
        {kCtrl0, Operations::SendATACommand().GetFilter(), ATTR_VALUE_UNAVAILABLE_REASON_NOT_AN_ATA_DEVICE},
        // ctrl0's expander is reached through the controller, not by SMP.
        {expander, Operations::SendSMPCommand().GetFilter(), ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.reason);
        const DevicePtr device = std::string(c.device).empty() ? HbaSataDrive() : Device(c.device);
        ASSERT_TRUE(device);
        const Core::FilterReturn verdict = Core::ApplyFilter(c.filter, device);
        EXPECT_EQ(verdict.available, std::string(c.reason).empty());
        if (!verdict.available) {
            EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), c.reason);
        }
    }
}

// A command object and a raw record given together: the SCSI, ATA and SMP
// operations send the raw request and leave the object unsent, the BMIC
// write operation the other way round. Each object holds another command
// than its raw record, so the log tells which one reached the device.
TEST_F(PassThrough, WithACommandObjectAndARawRecordOnlyOneOfThemIsSent)
{
    static constexpr uint8_t kTestUnitReady[6] = {0x00, 0, 0, 0, 0, 0};
    ScsiCommand testUnitReady;
    testUnitReady.GetRequest()->pCdb = kTestUnitReady;
    testUnitReady.GetRequest()->u8CdbLength = sizeof kTestUnitReady;
    RawInquiry inquiry;

    ATACommand checkPowerMode;
    checkPowerMode.GetRequest()->currentTaskFile.bCommand = 0xE5;
    RawIdentifyDevice identifyDevice;

    std::array<uint8_t, 64> discovered{};
    SMPCommand discover;
    std::memcpy(discover.GetRequest()->destinationSasAddress, kSisExpanderAddress, sizeof kSisExpanderAddress);
    discover.GetRequest()->bFrameType = 0x40;
    discover.GetRequest()->bFunction = 0x10;
    discover.GetRequest()->pResponseData = discovered.data();
    discover.GetRequest()->u32ResponseDataSize = static_cast<uint32_t>(discovered.size());
    std::array<uint8_t, 64> general{};
    SMPRequest reportGeneral{};
    std::memcpy(reportGeneral.destinationSasAddress, kSisExpanderAddress, sizeof kSisExpanderAddress);
    reportGeneral.bFrameType = 0x40;
    reportGeneral.pResponseData = general.data();
    reportGeneral.u32ResponseDataSize = static_cast<uint32_t>(general.size());

    SenseControllerCommand<IdentifyControllerTrait> identifyController;
    BmicCommand& bmicCommand = identifyController;
    RawIdentifyController senseParameters;
    senseParameters.request.bOpcode = 0x64;

    const DevicePtr expander = SisExpander();
    struct Case {
        const char* name;
        std::function<Core::OperationReturn()> perform;
        const char* sent;
        std::size_t cdbByte;
        uint8_t cdbValue;
        const char* ignored;
    };
    const std::vector<Case> cases = {
        {"write SCSI",
         [&] {
             return Perform<Operations::WriteSCSICommand>(Device(kCtrl0Bay0),
                                                          {PointerArgument(ATTR_NAME_SCSI_COMMAND, &testUnitReady),
                                                           PointerArgument(ATTR_NAME_SCSI_REQUEST, &inquiry.request)});
         },
         "INQUIRY", 0, 0x12, "TEST UNIT READY"},
        {"read SCSI",
         [&] {
             return Perform<Operations::ReadSCSICommand>(Device(kCtrl0Bay0),
                                                         {PointerArgument(ATTR_NAME_SCSI_REQUEST, &inquiry.request),
                                                          PointerArgument(ATTR_NAME_SCSI_COMMAND, &testUnitReady)});
         },
         "INQUIRY", 0, 0x12, "TEST UNIT READY"},
        {"ATA",
         [&] {
             return Perform<Operations::SendATACommand>(
                 Device(kCtrl0Bay1), {PointerArgument(ATTR_NAME_ATA_COMMAND, &checkPowerMode),
                                      PointerArgument(ATTR_NAME_ATA_REQUEST, &identifyDevice.request)});
         },
         "ATA PASS-THROUGH(16)", 14, 0xEC, ""},
        {"SMP",
         [&] {
             return Perform<Operations::SendSMPCommand>(
                 expander, {PointerArgument(ATTR_NAME_SMP_COMMAND, &discover),
                            PointerArgument(ATTR_NAME_SMP_REQUEST, &reportGeneral)});
         },
         "SMP REPORT GENERAL", 0, 0, "SMP DISCOVER"},
        {"write BMIC",
         [&] {
             return Perform<Operations::WriteBMICCommand>(
                 Device(kCtrl0), {PointerArgument(ATTR_NAME_BMIC_REQUEST, &senseParameters.request),
                                  PointerArgument(ATTR_NAME_BMIC_COMMAND, &bmicCommand)});
         },
         "BMIC READ 0x11", 0, 0, "BMIC READ 0x64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::test::requestLog().clear();
        EXPECT_EQ(c.perform().GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        const std::vector<sim::RequestRecord> sent = Sent(c.sent);
        ASSERT_EQ(sent.size(), 1u);
        if (c.cdbValue != 0) {
            EXPECT_EQ(sent[0].cdb.at(c.cdbByte), c.cdbValue);
        }
        EXPECT_TRUE(Sent(c.ignored).empty());
    }
    // The records sent got their answers; the objects never sent none.
    EXPECT_EQ(inquiry.data[0] & 0x1F, 0);
    EXPECT_NE(inquiry.data, (std::array<uint8_t, 96>{}));
    EXPECT_EQ(identifyDevice.request.returnedRegisters[10], 0x50);
    EXPECT_EQ(checkPowerMode.GetReturnedRegisters()[10], 0);
    EXPECT_EQ(reportGeneral.bFrameType, 0x41);
    EXPECT_EQ(discover.GetRequest()->bFrameType, 0x40);
    EXPECT_EQ(senseParameters.data, (std::array<uint8_t, 1024>{}));
}

}  // namespace
