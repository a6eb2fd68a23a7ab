// The bridge's command transport on the example machine: the command path of
// each kind of drive, requests and commands sent through the pass-through
// operations to the simulated drives, and the judgements of what a send left
// in its request.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "os_common/hal/command/ataPassThrough16.h"
#include "os_common/hal/command/ataRequest.h"
#include "os_common/hal/command/inquiry.h"
#include "os_common/hal/command/scsiCommandBase.h"
#include "os_common/hal/command/scsiRequestSupport.h"
#include "transport_machine.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/SCSIRequest.h"
#include "velk/core/AttributeConstants.h"
#include "velk/core/AttributeValue.h"
#include "velk/operations/OperationConstants.h"
#include "velk/system/ATARequest.h"

namespace {

using Interface::SysMod::Command::ATARequest;
using Interface::SysMod::Command::SCSIRequest;
using transporttest::CheckCondition;
using transporttest::Fail;
using transporttest::Sent;
using transporttest::TransportMachine;

constexpr uint8_t kIllegalRequest = 0x05;
constexpr uint8_t kUnitAttention = 0x06;

class Transport : public TransportMachine {
protected:
    // A standard INQUIRY of 95 bytes as a filled library request with its
    // own sense buffer.
    struct InquiryRequest {
        InquiryRequest()
        {
            inquiry.setup(95, false, 0);
            hal::SCSIRequestSupport support(&inquiry, hal::DataIn, data.data(), static_cast<uint32_t>(data.size()));
            support.fillRequest(request, sense.data(), static_cast<uint32_t>(sense.size()));
        }
        hal::Inquiry inquiry;
        std::array<uint8_t, 95> data{};
        std::array<uint8_t, 32> sense{};
        SCSIRequest request{};
    };

    // ATA PASS-THROUGH(16) IDENTIFY DEVICE as a filled library request.
    struct IdentifyRequest {
        IdentifyRequest()
        {
            hal::SCSIRequestSupport support(&identify, hal::DataIn, data.data(), static_cast<uint32_t>(data.size()));
            support.fillRequest(request, sense.data(), static_cast<uint32_t>(sense.size()));
        }
        hal::ATAIdentifyDevice identify;
        std::array<uint8_t, 512> data{};
        std::array<uint8_t, 32> sense{};
        SCSIRequest request{};
    };

    // What the drive answered stands at the start of the buffer.
    template <size_t N>
    static void ExpectReplyIn(const sim::RequestRecord& record, const std::array<uint8_t, N>& data)
    {
        const std::vector<uint8_t>& reply = record.dataIn.head;
        ASSERT_FALSE(reply.empty());
        ASSERT_LE(reply.size(), N);
        EXPECT_TRUE(std::equal(reply.begin(), reply.end(), data.begin()));
    }

    // A missing device ends the test with a failure: its callers would use
    // the null pointer.
    hal::StorageApiVelk::DevicePtr Device(const std::string& id)
    {
        auto device = Probe().findLibraryDevice(id);
        if (!device) throw std::runtime_error("the library tree holds no device " + id);
        return device;
    }
};

TEST_F(Transport, TheControllerParentDecidesTheCommandPath)
{
    struct Case {
        const char* id;
        int path;
        uint32_t code;
    };
    const Case cases[] = {
        {bridgetest::kCtrl0Bay0, 1, 10},
        {bridgetest::kCtrl0Bay1, 1, 10},
        {bridgetest::kCtrl0, 1, 10},  // an array controller is its own controller parent
        {transporttest::kCsmiDrive, 2, 8},
        {transporttest::kNvmeDrive, 2, 9},
        {transporttest::kGenericSasDrive, 2, 7},
        {transporttest::kDirectAtaDrive, 2, 17},
        {"", 0, 0},
        {"NONQJPD:NOSUCHDRIVE", 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t code = 99;
        EXPECT_EQ(Probe().getCommandPath(c.id, code), c.path) << c.id;
        EXPECT_EQ(code, c.code) << c.id;
    }
    EXPECT_NE(commandLog_.text().find("Failed to find a controller parent for device \n"), std::string::npos);
    EXPECT_NE(commandLog_.text().find("Failed to find a controller parent for device NONQJPD:NOSUCHDRIVE\n"),
              std::string::npos);
}

TEST_F(Transport, AncestorsAreSearchedFromTheDeviceItselfUp)
{
    EXPECT_EQ(Probe().findControllerParent(bridgetest::kCtrl0Bay0).get(), Device(bridgetest::kCtrl0).get());
    EXPECT_EQ(Probe().findAncestorOfType(bridgetest::kCtrl0Bay0, Bridge().PhysicalDriveAttrNameType).get(),
              Device(bridgetest::kCtrl0Bay0).get());
    EXPECT_FALSE(Probe().findAncestorOfType(bridgetest::kCtrl0Bay0, Bridge().HbaAttrNameType));
    EXPECT_EQ(Probe().findControllerParent(transporttest::kCsmiDrive).get(), Device("HBA:2405799005").get());
    EXPECT_EQ(commandLog_.text(), "");
}

// The array controller is looked for up to the root before any host bus
// adapter, so a nearer adapter does not take the drive.
TEST_F(Transport, AnArrayControllerAboveWinsOverANearerAdapter)
{
    Device("AC:2993686580,DC:101I")
        ->AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_TYPE,
                                                                       Core::AttributeValue(ATTR_VALUE_TYPE_HBA)));
    EXPECT_EQ(Probe().findAncestorOfType(bridgetest::kCtrl0Bay0, Bridge().HbaAttrNameType).get(),
              Device("AC:2993686580,DC:101I").get());
    EXPECT_EQ(Probe().findControllerParent(bridgetest::kCtrl0Bay0).get(), Device(bridgetest::kCtrl0).get());
    uint32_t code = 0;
    EXPECT_EQ(Probe().getCommandPath(bridgetest::kCtrl0Bay0, code), 1);
    EXPECT_EQ(code, 10u);
}

TEST_F(Transport, ALibraryRequestReachesTheDriveAndIsLogged)
{
    InquiryRequest inquiry;
    const auto drive = Device(transporttest::kGenericSasDrive);
    ASSERT_TRUE(Probe().sendScsiRequest(drive, inquiry.request, "SCSI Inquiry", 7, nullptr));

    const auto sent = Sent("INQUIRY");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cdb, (std::vector<uint8_t>{0x12, 0x00, 0x00, 0x00, 0x5F, 0x00}));
    EXPECT_EQ(sent[0].transferLength, 95u);
    ExpectReplyIn(sent[0], inquiry.data);
    EXPECT_EQ(commandLog_.text(), "\n" + Head() + "Sending SCSI Inquiry request to device NONQJPD:5000C5001234ABCD\n" +
                                      Head() + "CDB[00:05] 12 00 00 00 5F 00 \n" + Head() +
                                      "SCSI Inquiry request succeeded  \n");
}

TEST_F(Transport, AFailedRequestLogsItsStatusAndSense)
{
    Fail("disk0", "INQUIRY", CheckCondition(kIllegalRequest, 0x24));
    InquiryRequest inquiry;
    EXPECT_FALSE(Probe().sendScsiRequest(Device(transporttest::kGenericSasDrive), inquiry.request, "SCSI Inquiry",
                                         7, nullptr));
    EXPECT_EQ(inquiry.request.bScsiStatus, 0x02);
    EXPECT_EQ(inquiry.sense[2] & 0x0F, kIllegalRequest);
    EXPECT_EQ(inquiry.sense[12], 0x24);
    const std::string log = commandLog_.text();
    EXPECT_NE(log.find(Head() + "SCSI Inquiry request failed  \n"
                                "    i32LowLevelStatus ... 0x00000000\n"
                                "    wCommandStatus ...... 0x00000000\n"
                                "    bScsiStatus ......... 0x00000002\n"
                                "    senseData 03:00 ..... 0x00050070\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("    senseData 15:12 ..... 0x"), std::string::npos) << log;
}

TEST_F(Transport, ADeviceWithoutThePassThroughIsNotSentTo)
{
    InquiryRequest inquiry;
    EXPECT_FALSE(
        Probe().sendScsiRequest(Device("AC:2993686580,Port:0"), inquiry.request, "SCSI Inquiry", 10, nullptr));
    EXPECT_NE(commandLog_.text().find("Device AC:2993686580,Port:0 does not support OPERATION_WRITE_SCSI_COMMAND\n"),
              std::string::npos)
        << commandLog_.text();
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
}

TEST_F(Transport, AtaDirectTakesOnlyAtaPassThroughBlocks)
{
    InquiryRequest inquiry;
    EXPECT_FALSE(Probe().sendScsiRequest(Device(transporttest::kDirectAtaDrive), inquiry.request, "SCSI Inquiry", 17,
                                         nullptr));
    // A block that starts like ATA PASS-THROUGH(16) but is shorter holds no
    // whole task file, and is not read past its end.
    IdentifyRequest cut;
    cut.request.u8CdbLength = 12;
    EXPECT_FALSE(Probe().sendScsiRequest(Device(transporttest::kDirectAtaDrive), cut.request, "ATA Identify Device",
                                         17, nullptr));
    EXPECT_EQ(commandLog_.text(), "");
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
}

TEST_F(Transport, AtaDirectSendsThePassThroughAsAnAtaRequest)
{
    IdentifyRequest identify;
    uint8_t drq = 0xAA;
    ASSERT_TRUE(Probe().sendScsiRequest(Device(transporttest::kDirectAtaDrive), identify.request,
                                        "ATA Identify Device", 17, &drq));
    EXPECT_EQ(drq, 0);
    EXPECT_EQ(Sent("IDENTIFY DEVICE").size(), 1u);
    // Words 27-46: the model, blank padded.
    EXPECT_NE(identify.data[54], 0);
    EXPECT_EQ(commandLog_.text(), "\n" + Head() + "Sending direct ATA Identify Device request to device " +
                                      transporttest::kDirectAtaDrive + "\n" + Head() +
                                      "CurrentTaskFile[00:07] 00 01 00 00 00 00 EC 00 \n" + Head() +
                                      "ATA Identify Device command succeeded  \n");
}

TEST_F(Transport, DataRequestWithoutErrorFailsAndRaisesTheFlag)
{
    sim::FaultAction drq;
    drq.kind = sim::FaultAction::Kind::DataRequest;
    Fail("ata0", "IDENTIFY DEVICE", drq);
    IdentifyRequest identify;
    uint8_t flag = 0;
    EXPECT_FALSE(Probe().sendScsiRequest(Device(transporttest::kDirectAtaDrive), identify.request,
                                         "ATA Identify Device", 17, &flag));
    EXPECT_EQ(flag, 1);
    EXPECT_NE(commandLog_.text().find("ATA Identify Device command failed "), std::string::npos) << commandLog_.text();
    EXPECT_NE(commandLog_.text().find("    senseData 03:00 ..... 0x"), std::string::npos) << commandLog_.text();
}

TEST_F(Transport, AnAtaRequestWithoutSenseBufferIsNotSent)
{
    hal::AtaRequest identify(0xEC, 0, 0, 1, std::vector<uint8_t>(512).data(), 512);
    identify.pSense = nullptr;
    const auto drive = Device(transporttest::kDirectAtaDrive);
    EXPECT_FALSE(Probe().sendAtaRequest(drive, &identify, "ATA Identify Device", nullptr));
    EXPECT_FALSE(Probe().sendAtaRequest(drive, nullptr, "ATA Identify Device", nullptr));
    EXPECT_NE(commandLog_.text().find("NULL ATARequest structure, cannot issue request\n"), std::string::npos);
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
}

// A framework command goes to a drive behind the array controller with its
// own request block, and is asked again after a failure unless the drive
// rejected the operation code or a field of the CDB.
TEST_F(Transport, AFrameworkCommandReachesTheDriveBehindTheController)
{
    struct Case {
        const char* what;
        bool fail;
        sim::FaultAction action;
        size_t sends;
    };
    const Case cases[] = {
        {"clean", false, {}, 1},
        {"invalid field in CDB", true, CheckCondition(kIllegalRequest, 0x24), 1},
        {"invalid operation code", true, CheckCondition(kIllegalRequest, 0x20), 1},
        {"invalid field, other qualifier", true, CheckCondition(kIllegalRequest, 0x24, 0x01), 2},
        {"invalid parameter list", true, CheckCondition(kIllegalRequest, 0x26), 2},
        {"unit attention", true, CheckCondition(kUnitAttention, 0x29), 2},
        {"transport failure", true, transporttest::SystemError(31), 2},
    };
    for (const Case& c : cases) {
        plat::test::faults().clear();
        plat::test::requestLog().clear();
        if (c.fail) Fail("ctrl0bay0", "INQUIRY", c.action);
        hal::Inquiry inquiry;
        inquiry.setup(95, false, 0);
        std::array<uint8_t, 95> data{};
        hal::ScsiDataCommand<hal::DataIn> command(&inquiry, data.data(), static_cast<uint32_t>(data.size()));
        EXPECT_EQ(Probe().readScsiCommand(Device(bridgetest::kCtrl0Bay0), command, "SCSI Inquiry"), !c.fail)
            << c.what;
        const auto sent = Sent("INQUIRY");
        ASSERT_EQ(sent.size(), c.sends) << c.what;
        EXPECT_EQ(sent[0].cdb, (std::vector<uint8_t>{0x12, 0x00, 0x00, 0x00, 0x5F, 0x00})) << c.what;
        EXPECT_EQ(sent[0].transferLength, 95u) << c.what;
        if (!c.fail) {
            SCOPED_TRACE(c.what);
            ExpectReplyIn(sent[0], data);
        }
    }
}

TEST_F(Transport, ACommandSendIsLoggedWithItsStatus)
{
    hal::Inquiry inquiry;
    inquiry.setup(95, false, 0);
    std::array<uint8_t, 95> data{};
    hal::ScsiDataCommand<hal::DataIn> command(&inquiry, data.data(), static_cast<uint32_t>(data.size()));
    ASSERT_TRUE(Probe().readScsiCommand(Device(bridgetest::kCtrl0Bay0), command, "SCSI Inquiry"));
    EXPECT_EQ(commandLog_.text(), "\n" + Head() + "Sending SCSI Inquiry command to device AC:2993686580,PD:0\n" +
                                      Head() + "CDB[00:05] 12 00 00 00 5F 00 \n" + Head() +
                                      "SCSI Inquiry command succeeded  \n");

    commandLog_.clear();
    Fail("ctrl0", "BMIC READ 0x11", CheckCondition(kIllegalRequest, 0x24));
    SenseControllerCommand<IdentifyControllerTrait> identify;
    EXPECT_FALSE(Probe().readBmicCommand(Device(bridgetest::kCtrl0), identify, "BMIC Identify Controller"));
    EXPECT_EQ(commandLog_.text(), "\n" + Head() + "Sending BMIC Identify Controller command to device AC:2993686580\n" +
                                      Head() + "BMIC Identify Controller command failed  \n"
                                               "    i32LowLevelStatus ... 0x00000000\n"
                                               "    wCommandStatus ...... 0x00000001\n"
                                               "    bScsiStatus ......... 0x00000002\n"
                                               "    bSenseKey ........... 0x00000005\n"
                                               "    bASC ................ 0x00000024\n"
                                               "    bASCQ ............... 0x00000000\n");
}

TEST_F(Transport, AnUnsetCommandLogChangesNoAnswer)
{
    Ostrel::engineeringLogPrinter = nullptr;
    uint32_t code = 0;
    EXPECT_EQ(Probe().getCommandPath("", code), 0);
    InquiryRequest clean;
    EXPECT_TRUE(Probe().sendScsiRequest(Device(transporttest::kGenericSasDrive), clean.request, "SCSI Inquiry", 7,
                                        nullptr));
    InquiryRequest refused;
    EXPECT_FALSE(
        Probe().sendScsiRequest(Device("AC:2993686580,Port:0"), refused.request, "SCSI Inquiry", 10, nullptr));
    Fail("disk0", "INQUIRY", CheckCondition(kIllegalRequest, 0x24));
    InquiryRequest failed;
    EXPECT_FALSE(Probe().sendScsiRequest(Device(transporttest::kGenericSasDrive), failed.request, "SCSI Inquiry", 7,
                                         nullptr));
    EXPECT_EQ(commandLog_.text(), "");
}

// ---- Judgements.

// Descriptor-format sense with an ATA status return descriptor.
std::array<uint8_t, 32> AtaStatusReturn(uint8_t error, uint8_t status)
{
    std::array<uint8_t, 32> sense{};
    sense[0] = 0x72;
    sense[7] = 0x0E;
    sense[8] = 0x09;
    sense[9] = 0x0C;
    sense[11] = error;
    sense[21] = status;
    return sense;
}

TEST(TransportJudgement, ScsiRequest)
{
    struct Case {
        const char* what;
        bool verdict;
        int32_t lowLevel;
        uint16_t commandStatus;
        uint8_t scsiStatus;
        std::array<uint8_t, 32> sense;
        uint32_t senseLength;
        bool succeeded;
    };
    auto with = [](std::array<uint8_t, 32> sense, size_t index, uint8_t value) {
        sense[index] = value;
        return sense;
    };
    const std::array<uint8_t, 32> none{};
    const std::array<uint8_t, 32> fixed = with(with(none, 0, 0x70), 2, 0x01);
    const Case cases[] = {
        {"clean", true, 0, 0, 0, none, 32, true},
        {"operation failed", false, 0, 0, 0, none, 32, false},
        {"transport failure", true, 31, 0, 0, none, 32, false},
        {"command status", true, 0, 2, 0, none, 32, false},
        {"check condition", true, 0, 0, 2, none, 32, false},
        {"no sense buffer", true, 0, 0, 0, none, 0, true},
        {"fixed sense on a clean request", true, 0, 0, 0, fixed, 32, false},
        {"ATA status return, clean", true, 0, 0, 0, AtaStatusReturn(0x00, 0x50), 32, true},
        {"ATA status return, ERR", true, 0, 0, 0, AtaStatusReturn(0x00, 0x51), 32, false},
        {"ATA status return, ABRT", true, 0, 0, 0, AtaStatusReturn(0x04, 0x50), 32, false},
        {"ATA status return, other error bit", true, 0, 0, 0, AtaStatusReturn(0x10, 0x50), 32, true},
        {"additional length short", true, 0, 0, 0, with(AtaStatusReturn(0, 0x50), 7, 0x0D), 32, false},
        {"other descriptor", true, 0, 0, 0, with(AtaStatusReturn(0, 0x50), 8, 0x02), 32, false},
        {"descriptor short", true, 0, 0, 0, with(AtaStatusReturn(0, 0x50), 9, 0x0B), 32, false},
        {"deferred descriptor sense", true, 0, 0, 0, with(AtaStatusReturn(0, 0x50), 0, 0x73), 32, false},
        {"sense buffer too short for the descriptor", true, 0, 0, 0, AtaStatusReturn(0, 0x50), 21, false},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 32> sense = c.sense;
        SCSIRequest request{};
        request.i32LowLevelStatus = c.lowLevel;
        request.wCommandStatus = c.commandStatus;
        request.bScsiStatus = c.scsiStatus;
        request.pSense = c.senseLength != 0 ? sense.data() : nullptr;
        request.u32SenseLength = c.senseLength;
        EXPECT_EQ(transporttest::TransportProbe::scsiRequestSucceeded(c.verdict, request), c.succeeded) << c.what;
    }
}

TEST(TransportJudgement, AtaRequest)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> sense;  // empty: no sense buffer
        int32_t lowLevel;
        uint16_t commandStatus;
        bool succeeded;
        uint8_t flag;  // 0xAA: left alone
    };
    auto descriptor = [](uint8_t error, uint8_t status) {
        const auto sense = AtaStatusReturn(error, status);
        return std::vector<uint8_t>(sense.begin(), sense.end());
    };
    const Case cases[] = {
        {"no sense buffer", {}, 0, 0, true, 0xAA},
        {"no sense buffer, transport failure", {}, 31, 0, true, 0xAA},
        {"registers clean", {0, 0, 0, 0, 0, 0x40, 0x50, 0}, 0, 0, true, 0},
        {"registers DRQ without ERR", {0, 0, 0, 0, 0, 0x40, 0x58, 0}, 0, 0, false, 1},
        {"registers ERR", {0x04, 0, 0, 0, 0, 0x40, 0x51, 0}, 0, 0, false, 0},
        {"registers error without ERR", {0x04, 0, 0, 0, 0, 0x40, 0x50, 0}, 0, 0, false, 0},
        {"registers too short to judge", {0, 0, 0, 0, 0, 0x40}, 0, 0, true, 0},
        {"registers clean, transport failure", {0, 0, 0, 0, 0, 0x40, 0x50, 0}, 31, 0, false, 0},
        {"registers clean, command status", {0, 0, 0, 0, 0, 0x40, 0x50, 0}, 0, 1, false, 0},
        {"fixed sense, ERR", {0x70, 0, 0, 0x04, 0x51, 0, 0, 0}, 0, 0, false, 0},
        {"fixed sense, clean", {0x70, 0, 0, 0x00, 0x50, 0, 0, 0}, 0, 0, true, 0},
        {"descriptor, clean", descriptor(0, 0x50), 0, 0, true, 0},
        {"descriptor, error register", descriptor(0x10, 0x50), 0, 0, false, 0},
        {"descriptor, ERR", descriptor(0, 0x51), 0, 0, false, 0},
        {"descriptor too short to judge", std::vector<uint8_t>(21, 0x72), 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> sense = c.sense;
        ATARequest request{};
        request.pSense = sense.empty() ? nullptr : sense.data();
        request.u32SenseLength = static_cast<uint32_t>(sense.size());
        request.i32LowLevelStatus = c.lowLevel;
        request.wCommandStatus = c.commandStatus;
        uint8_t flag = 0xAA;
        EXPECT_EQ(transporttest::TransportProbe::ataRequestSucceeded(request, &flag), c.succeeded) << c.what;
        EXPECT_EQ(flag, c.flag) << c.what;
        EXPECT_EQ(transporttest::TransportProbe::ataRequestSucceeded(request, nullptr), c.succeeded) << c.what;
    }
}

}  // namespace
