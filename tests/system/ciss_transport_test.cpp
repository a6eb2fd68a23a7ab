// Requests to a RAID controller and the devices behind it through the CISS
// controller pass-through (protocols 0 and 1): SCSI, controller commands,
// ATA commands to a SATA drive and logical-drive reads and writes.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/adapter_drivers.h"
#include "sim/ciss_controller.h"
#include "sim/sat_disk.h"
#include "transport_fixture.h"
#include "velk/commands/CISSScan.h"
#include "velk/system/ConcreteSCSIDevice.h"
#include "velk/system/ATATransport.h"
#include "velk/system/ActivityPauses.h"
#include "velk/system/CSMITransport.h"
#include "velk/system/OpenAddress.h"
#include "velk/system/SCSITransport.h"

namespace {

using namespace systemtest;
using namespace Core::SysMod;
using namespace Interface::SysMod::Command;
using Kind = sim::FaultAction::Kind;

// The controller's own address; device() names it as the parent of every address it builds,
// including this one when the controller itself is the target.
const std::string kController = "CISS:0000000000000000";
const std::string kSasDrive = "CISS:0000000000000501";   // device number 5
const std::string kSataDrive = "CISS:0000000000000502";  // device number 261
const std::string kVolume = "CISS:0000004000000000";     // logical drive 0

// Builds a device address from the node path the fixture registers in SetUp, a protocol ("0"
// unless a test asks for "1") and a protocol address, with the controller as parent.
std::string device(const std::string& protocolAddress, const std::string& protocol = "0") {
    return address({{FieldNodePath, "\\\\.\\Scsi1:"},
                    {FieldProtocol, protocol},
                    {FieldProtocolAddress, protocolAddress},
                    {FieldParentProtocolAddress, kController}});
}

// Every disk built here shares one identity apart from its product; 2^20 blocks of 512 bytes gives
// each a 512 MiB capacity.
sim::ScsiDiskSettings disk(const char* product) {
    sim::ScsiDiskSettings s;
    s.identity = {"SIMVEND", product, "A100", "S1MD0000001", 0x5000C5001234ABCDull};
    s.blocks = 1u << 20;
    s.blockLength = 512;
    return s;
}

// Each test gets a fresh machine: one adapter and its driver, one controller behind it holding a
// SAS drive, a SATA drive and logical drive 0, all reached through the node path "\\.\Scsi1:".
class CISSController : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting before building means nothing added by an earlier test is left on the machine
        // this test sees.
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("ctrl0", {0x9005, 0x028F, 0x103C, 0x0600}, "xqcisss3");
        sim::CissControllerSettings settings;
        settings.firmware = "2.60";
        settings.serial = "PXXVK0ARH8F00A";
        auto controller = std::make_shared<sim::CissController>("ctrl0", settings);
        controller->addPhysical(5, sim::CissDeviceType::SasDrive, std::make_shared<sim::ScsiDisk>("bay5", disk("SIMSAS")));
        sim::ScsiDiskSettings sataSettings;
        // sataSense() is called from SetUp rather than from a constructor, so the override in
        // CISSControllerWithFixedSense takes effect and that fixture's SATA drive answers with
        // fixed sense.
        sataSettings.senseFormat = sataSense();
        sim::ata::Identity identity;
        identity.model = "SIMSATA SSD 960GB";
        identity.serial = "SATA0000000000000042";
        identity.firmware = "SF01";
        // 2^21 sectors make the last sector 0x1FFFFF, which the READ NATIVE MAX ADDRESS EXT test
        // reads back in the LBA registers as FF, FF, 1F.
        identity.sectors = 1u << 21;
        controller->addPhysical(261, sim::CissDeviceType::SataDrive,
                                std::make_shared<sim::SatDisk>("bay6", sataSettings, identity));
        controller->addLogical(0, {0x60, 0x05, 0x08, 0xB1, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
                               std::make_shared<sim::ScsiDisk>("volume0", disk("LOGICAL VOLUME")));
        sim::attachDriver(adapter, controller);
        // The adapter is registered under the same node path device() puts in every address;
        // without it no address in these tests would open.
        storage->addObject("\\\\.\\Scsi1:", adapter);
    }
    void TearDown() override { plat::test::resetMachine(); }
    // Descriptor sense is the default; a subclass overrides this to switch the SATA drive's sense
    // format.
    virtual sim::scsi::SenseFormat sataSense() const { return sim::scsi::SenseFormat::Descriptor; }

    // The action applies only to requests whose logged command name equals `command`, such as
    // "INQUIRY" or "CISS RESCAN".
    static void fault(const std::string& command, sim::FaultAction action) {
        sim::FaultMatch match;
        match.command = command;
        inject(match, action);
    }
};

// Protocols 0 and 1 both reach the SAS drive. The "BMIC:0" address reaches the same logical drive
// as kVolume.
TEST_F(CISSController, ReachesEachDeviceByItsAddress) {
    struct Case {
        std::string protocol;
        std::string protocolAddress;
        const char* target;
        const char* product;
    };
    for (const Case& c : {Case{"0", kSasDrive, "ctrl0/CISS:0000000000000501", "SIMSAS          "},
                          Case{"1", kSasDrive, "ctrl0/CISS:0000000000000501", "SIMSAS          "},
                          Case{"0", kVolume, "ctrl0/CISS:0000004000000000", "LOGICAL VOLUME  "},
                          Case{"0", "BMIC:0", "ctrl0/CISS:0000004000000000", "LOGICAL VOLUME  "}}) {
        // The log is cleared for each case, so the single entry checked below is this case's
        // INQUIRY.
        plat::test::requestLog().clear();
        Inquiry inquiry;
        ASSERT_TRUE(SendSCSIRequest(device(c.protocolAddress, c.protocol), inquiry.request)) << c.protocolAddress;
        EXPECT_EQ(inquiry.request.bScsiStatus, 0);
        EXPECT_EQ(inquiry.request.wCommandStatus, 0);
        // The product field of standard INQUIRY data is 16 bytes wide, so the expected names carry
        // trailing spaces.
        EXPECT_EQ(inquiry.product(), c.product);
        const auto log = requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].transport, "BRLCISS");
        EXPECT_EQ(log[0].target, c.target);
        EXPECT_EQ(log[0].command, "INQUIRY");
        EXPECT_EQ(log[0].transferLength, 36u);
    }
}

TEST_F(CISSController, ANoDataCommandCarriesAnEightByteDataArea) {
    // An all-zero six-byte CDB is TEST UNIT READY, a command with no data phase.
    const uint8_t testUnitReady[6] = {};
    SCSIRequest request{};
    // Direction 5 is the no-data direction, the same one ataCommand picks for an empty buffer.
    request.u32Direction = 5;
    request.pCdb = testUnitReady;
    request.u8CdbLength = sizeof testUnitReady;
    ASSERT_TRUE(SendSCSIRequest(device(kSasDrive), request));
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].command, "TEST UNIT READY");
    EXPECT_EQ(requests()[0].transferLength, 8u);
}

// The driver's sense area is 40 bytes: fixed sense (18 bytes) arrives with
// the area's zeros after it; descriptor sense with the information, field
// pointer and ATA return descriptors (42 bytes) arrives cut at 40. A 64-byte
// buffer keeps its own bytes past 40.
TEST_F(CISSController, ASenseBufferGetsAtMostTheFortyBytesOfTheRequest) {
    struct Case {
        const char* what;
        sim::scsi::SenseFormat format;
        size_t length;
    };
    for (const Case& c : {Case{"fixed", sim::scsi::SenseFormat::Fixed, 18},
                          Case{"descriptor", sim::scsi::SenseFormat::Descriptor, 42}}) {
        SCOPED_TRACE(c.what);
        plat::test::faults().clear();
        sim::FaultAction check;
        check.kind = Kind::CheckCondition;
        check.senseFormat = c.format;
        check.sense = hardwareError(0x44);
        check.sense.information = 0x01020304;
        check.sense.field = sim::scsi::FieldPointer{true, 4, 7};
        check.sense.ataReturn = std::array<uint8_t, 12>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        // The encoding is 18 bytes for fixed sense and 42 for descriptor sense. Resizing to 40
        // pads the fixed case with zeros and cuts the descriptor case, which is exactly what the
        // driver's 40-byte area delivers.
        std::vector<uint8_t> expected = sim::scsi::encodeSense(check.sense, c.format);
        ASSERT_EQ(expected.size(), c.length);
        expected.resize(40);
        fault("INQUIRY", check);
        Inquiry inquiry;
        // Asking for 64 bytes, more than the driver holds, shows that bytes 40 to 63 keep the 0xEE
        // fill: 64 - 40 = 24 bytes checked below.
        inquiry.request.u32SenseLength = 64;
        ASSERT_TRUE(SendSCSIRequest(device(kSasDrive), inquiry.request));
        EXPECT_EQ(inquiry.request.bScsiStatus, 0x02);
        EXPECT_EQ(std::vector<uint8_t>(inquiry.sense.begin(), inquiry.sense.begin() + 40), expected);
        EXPECT_EQ(std::vector<uint8_t>(inquiry.sense.begin() + 40, inquiry.sense.end()),
                  std::vector<uint8_t>(24, 0xEE));
    }
}

// A controller command that reads the list of physical devices.
BMICRequest reportPhysical(std::vector<uint8_t>& data) {
    // Only the vector's pointer goes into the request, so the vector must outlive every send of
    // it. Direction 0 reads into it.
    BMICRequest request{};
    request.u32Direction = 0;
    request.bOpcode = 0x11;
    request.pData = data.data();
    request.u32DataLength = static_cast<uint32_t>(data.size());
    return request;
}

// The expected CDB lays the fields out as opcode 0x26, unit 7, the selector big-endian (01 02 03
// 04), the command opcode 0x11, the length override big-endian (00 02), and then index high 9.
TEST_F(CISSController, AControllerCommandGoesAsAReadCommandBlockToTheController) {
    std::vector<uint8_t> data(1024, 0xEE);
    BMICRequest request = reportPhysical(data);
    request.u32Selector = 0x01020304;
    request.bUnit = 7;
    request.bIndexHigh = 9;
    request.u32LengthOverride = 2;
    SendBMICRequest(device(kController), request);
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, "ctrl0/CISS:0000000000000000");
    EXPECT_EQ(log[0].cdb, (std::vector<uint8_t>{0x26, 7, 0x01, 0x02, 0x03, 0x04, 0x11, 0x00, 0x02, 9}));
    // The length override appears only in the CDB; the logged transfer length is still the
    // 1024-byte buffer.
    EXPECT_EQ(log[0].transferLength, 1024u);
}

TEST_F(CISSController, AControllerCommandReturnsTheCommandStatus) {
    // Identify controller: the controller has fewer bytes than 4096 (underrun).
    std::vector<uint8_t> data(4096, 0xEE);
    BMICRequest request = reportPhysical(data);
    ASSERT_TRUE(SendBMICRequest(device(kController), request));
    // Command status 2 is the underrun, yet the send succeeds and the low-level status stays 0.
    EXPECT_EQ(request.wCommandStatus, 2);
    EXPECT_EQ(request.i32LowLevelStatus, 0);
    // The residual count and the bytes actually moved together add up to the 4096-byte buffer.
    EXPECT_EQ(requests()[0].residual + requests()[0].dataIn.length, 4096u);
}

// What a read through the controller pass-through moved, as the controller
// reports it: all of a whole answer, and of an overrun (the buffer is full);
// all but the residual count of an underrun; nothing of a command the
// controller could not carry.
TEST_F(CISSController, AReadLearnsTheBytesTheDeviceMoved) {
    sim::FaultAction longAnswer;
    longAnswer.kind = Kind::LongAnswer;
    // The device offers 4 bytes more than asked, so a 36-byte buffer is filled and the overrun
    // status 3 is reported.
    longAnswer.bytes = 4;
    sim::FaultAction notCarried;
    notCarried.kind = Kind::CommandStatus;
    notCarried.error = 4;
    const struct {
        const char* what;
        std::optional<sim::FaultAction> fault;
        uint32_t buffer;
        uint16_t commandStatus;
        uint32_t moved;
    } cases[] = {
        {"a whole answer", std::nullopt, 36, 0, 36},
        {"an answer 10 bytes short", shortAnswer(10), 36, 2, 26},
        {"a buffer longer than the answer", std::nullopt, 96, 2, 36},
        {"an answer longer than the buffer", longAnswer, 36, 3, 36},
        {"a command the controller could not carry", notCarried, 36, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::test::faults().clear();
        if (c.fault) {
            fault("INQUIRY", *c.fault);
        }
        Inquiry inquiry(c.buffer);
        DeviceAddress fields;
        NodeHandle node;
        // OpenAddress splits the address into fields and an open node for SendSCSICommand, which
        // reports the command status and the moved count apart from the request.
        OpenAddress(device(kSasDrive), fields, node);
        // The sentinels show the call really wrote both outputs, including the zeros of the
        // whole-answer case.
        uint16_t commandStatus = 0xFFFF;
        uint32_t moved = 0xFFFFFFFF;
        ASSERT_TRUE(SendSCSICommand(node, fields, inquiry.request, &commandStatus, &moved));
        EXPECT_EQ(commandStatus, c.commandStatus);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(inquiry.request.u32DataLength, c.buffer) << "the data length stays as asked";
    }
}

// The pauses of the controller's background activity still counted for the
// selector (every controller address of this binary is counted together).
unsigned outstanding(const std::string& address, uint32_t selector) {
    // Returns the count of the controller-route entry matching both address and selector, or 0
    // when the selector holds no pause.
    for (const OutstandingPause& pause : OutstandingPauses()) {
        if (pause.route == ActivityRoute::Controller && pause.address == address && pause.selector == selector) {
            return pause.count;
        }
    }
    return 0;
}

// A pause counts where it goes out, once the controller took it; a resume
// takes one back, of its own selector first, else any other of the
// controller; other commands and refused pauses change nothing.
TEST_F(CISSController, ThePausesTheControllerTookAreCountedUntilResumed) {
    const std::string controller = device(kController);
    const auto send = [&](uint8_t opcode, uint32_t selector) {
        BMICRequest request{};
        // Pauses and resumes carry no data, so the no-data direction is used and no buffer is set.
        request.u32Direction = 5;
        request.bOpcode = opcode;
        request.u32Selector = selector;
        return SendBMICRequest(controller, request);
    };
    // Counts are taken relative to these starting values because pauses from other tests on the
    // same controller address are counted together.
    const unsigned before0 = outstanding(controller, 0);
    const unsigned before1 = outstanding(controller, 1);
    struct Step {
        uint8_t opcode;
        uint32_t selector;
        unsigned selector0;  // counted after the step, beyond what was before
        unsigned selector1;
    };
    // Trace: pause selector 1 (0/1), pause 0 twice (2/1), resume 0 (1/1), resume 1 (1/0), resume 1
    // again finds none of its own and takes selector 0's (0/0), resume with nothing held and a
    // non-pause 0x11 change nothing.
    const Step steps[] = {
        {0x98, 1, 0, 1}, {0x98, 0, 1, 1}, {0x98, 0, 2, 1}, {0x99, 0, 1, 1}, {0x99, 1, 1, 0},
        {0x99, 1, 0, 0},  // no hot-plug pause left: it takes back the other
        {0x99, 0, 0, 0},  // nothing held
        {0x11, 0, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.opcode) + " " + std::to_string(step.selector));
        EXPECT_TRUE(send(step.opcode, step.selector));
        EXPECT_EQ(outstanding(controller, 0), before0 + step.selector0);
        EXPECT_EQ(outstanding(controller, 1), before1 + step.selector1);
    }
    sim::FaultAction refused;
    refused.kind = Kind::CheckCondition;
    // A pause answered with a check condition is not counted, so the count returns to its starting
    // value; the send's result is left unchecked.
    fault("BMIC WRITE 0x98", refused);
    send(0x98, 0);
    EXPECT_EQ(outstanding(controller, 0), before0);
}

// The rescan goes to the controller's driver with the driver's own
// direction and no data; the driver carries it out itself. A driver that
// refuses it or a failing call fail the send; another command with that
// direction is refused.
TEST_F(CISSController, TheDriverTakesTheRescanCommand) {
    struct Case {
        const char* name;
        std::optional<sim::FaultAction> fault;
        bool ok;
        int32_t lowLevelStatus;
        uint16_t commandStatus;
    };
    sim::FaultAction refused;
    refused.kind = Kind::ReturnCode;
    refused.error = 5;
    // Each case pairs its fault with the send result and statuses expected; neither failure sets a
    // command status.
    const Case cases[] = {
        {"taken", std::nullopt, true, 0, 0},
        {"driver refuses", refused, false, 5, 0},
        {"call fails", systemError(ERROR_GEN_FAILURE), false, ERROR_GEN_FAILURE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::test::faults().clear();
        plat::test::requestLog().clear();
        if (c.fault) {
            fault("CISS RESCAN", *c.fault);
        }
        // A new device object per case, so no status from a previous case's send can carry over
        // into this one.
        ConcreteSCSIDevice controller(device(kController));
        CISSScan scan;
        EXPECT_EQ(scan.Send(controller), c.ok);
        EXPECT_EQ(scan.GetLowLevelStatus(), c.lowLevelStatus);
        EXPECT_EQ(scan.GetCommandStatus(), c.commandStatus);
        const auto log = requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].command, "CISS RESCAN");
        // The rescan is logged against the adapter "ctrl0" rather than a device behind it, as the
        // driver handles it itself.
        EXPECT_EQ(log[0].target, "ctrl0");
        // A 16-byte block whose first byte is 0x02 and all other bytes are zero.
        EXPECT_EQ(log[0].cdb, (std::vector<uint8_t>{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }

    plat::test::requestLog().clear();
    const uint8_t testUnitReady[6] = {};
    SCSIRequest other{};
    // Direction 3 is the rescan's own direction; any other command sent with it is refused with
    // low-level status 1 and logged as "CISS PASS-THROUGH".
    other.u32Direction = 3;
    other.pCdb = testUnitReady;
    other.u8CdbLength = sizeof testUnitReady;
    EXPECT_FALSE(SendSCSIRequest(device(kController), other));
    EXPECT_EQ(other.i32LowLevelStatus, 1);
    EXPECT_EQ(requests()[0].command, "CISS PASS-THROUGH");
}

// A check condition fails the read or write, though the controller took it.
TEST_F(CISSController, LogicalReadsAndWritesGoAsREAD16AndWRITE16AndFailOnACheckCondition) {
    struct Case {
        uint32_t write;
        uint64_t firstBlock;
        std::vector<uint8_t> cdb;
    };
    // Trace: READ(16) 0x88 puts LBA 8 in byte 9 of the big-endian field at bytes 2 to 9; a write
    // at 2^32 puts 1 in byte 5. Both carry 8 blocks in byte 13, as 4096 / 512 = 8.
    for (const Case& c : {Case{0, 8, {0x88, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0}},
                          Case{1, 1ull << 32, {0x8A, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}}}) {
        plat::test::requestLog().clear();
        plat::test::faults().clear();
        sim::FaultMatch match;
        // Matching on the opcode makes only the READ(16) or WRITE(16) get the check condition.
        match.opcode = c.cdb[0];
        sim::FaultAction check;
        check.kind = Kind::CheckCondition;
        check.sense = hardwareError(0x44);
        inject(match, check);
        std::vector<uint8_t> data(4096, 0x5A);
        LogicalIORequest request{};
        request.u32Write = c.write;
        request.u64FirstBlock = c.firstBlock;
        request.pData = data.data();
        request.u32DataLength = static_cast<uint32_t>(data.size());
        EXPECT_FALSE(SendLogicalIORequest(device(kVolume), request)) << c.write;
        // The transport carried the command, so the low-level status stays 0; the failure comes
        // only from SCSI status 0x02.
        EXPECT_EQ(request.i32LowLevelStatus, 0);
        const auto log = requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].target, "ctrl0/CISS:0000004000000000");
        EXPECT_EQ(log[0].cdb, c.cdb);
        EXPECT_EQ(log[0].scsiStatus, 0x02);
    }
}

ATARequest ataCommand(uint8_t command, std::vector<uint8_t>& data) {
    ATARequest request{};
    // An empty buffer selects the no-data direction, a count of 0 and a null data pointer;
    // otherwise one sector is read into the buffer.
    request.u32Direction = data.empty() ? 5 : 0;
    request.currentTaskFile.bCommand = command;
    request.currentTaskFile.bCount = data.empty() ? 0 : 1;
    request.currentTaskFile.bDevice = 0xA0;
    request.pData = data.empty() ? nullptr : data.data();
    request.u32DataLength = static_cast<uint32_t>(data.size());
    return request;
}

TEST_F(CISSController, AnATACommandReadsTheRegistersFromDescriptorSense) {
    std::vector<uint8_t> identify(512, 0);
    // 0xEC is IDENTIFY DEVICE, answering 512 bytes.
    ATARequest request = ataCommand(0xEC, identify);
    uint8_t sense[32] = {};
    request.pSense = sense;
    request.u32SenseLength = sizeof sense;
    ASSERT_TRUE(SendATARequest(device(kSataDrive), request));
    EXPECT_EQ(request.bScsiStatus, 0x02) << "the check condition the command asks for";
    // 0x72 is the descriptor sense response code; the fixed-sense fixture expects 0x70 instead.
    EXPECT_EQ(request.bSenseResponseCode, 0x72);
    EXPECT_EQ(request.returnedRegisters[10], 0x50) << "status";
    EXPECT_EQ(request.returnedRegisters[0], 0x00) << "error";
    EXPECT_EQ(sense[0], 0x72);
    // Model number words, bytes swapped.
    EXPECT_EQ(std::string(identify.begin() + 54, identify.begin() + 58), "ISSM");
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, "ctrl0/CISS:0000000000000502");
    // 0x85 is ATA PASS-THROUGH (16); the ATA command travels in CDB byte 14.
    EXPECT_EQ(log[0].cdb[0], 0x85);
    EXPECT_EQ(log[0].cdb[14], 0xEC);
}

TEST_F(CISSController, AnATACommandTheDriveAbortsFails) {
    std::vector<uint8_t> buffer(512);
    // The simulated drive aborts opcode 0xFF, so the send fails even though registers still come
    // back.
    ATARequest request = ataCommand(0xFF, buffer);
    EXPECT_FALSE(SendATARequest(device(kSataDrive), request));
    // Bit 0 of status is ERR and bit 2 of error is ABRT.
    EXPECT_EQ(request.returnedRegisters[10] & 0x01, 0x01) << "status shows the error";
    EXPECT_EQ(request.returnedRegisters[0] & 0x04, 0x04) << "error: aborted";
}

class CISSControllerWithFixedSense : public CISSController {
protected:
    // Only the SATA drive's sense format changes; the rest of the machine is built as in the base
    // fixture.
    sim::scsi::SenseFormat sataSense() const override { return sim::scsi::SenseFormat::Fixed; }
};

TEST_F(CISSControllerWithFixedSense, AnATACommandReadsTheRegistersFromFixedSense) {
    std::vector<uint8_t> identify(512, 0);
    ATARequest request = ataCommand(0xEC, identify);
    ASSERT_TRUE(SendATARequest(device(kSataDrive), request));
    EXPECT_EQ(request.bSenseResponseCode, 0x70);
    EXPECT_EQ(request.returnedRegisters[10], 0x50) << "status";
    std::vector<uint8_t> none;
    // The identify buffer is reused, so this 0xFF command is a one-sector read that the drive
    // aborts.
    request = ataCommand(0xFF, identify);
    EXPECT_FALSE(SendATARequest(device(kSataDrive), request));
    EXPECT_EQ(request.returnedRegisters[0] & 0x04, 0x04) << "error: aborted";
    EXPECT_EQ(request.returnedRegisters[10] & 0x01, 0x01);
}

// READ NATIVE MAX ADDRESS EXT is a non-data command whose answer is the last
// sector (2^21 - 1 here) in the LBA registers: fixed sense carries LBA (7:0),
// (15:8) and (23:16) in bytes 9, 10 and 11, the extend flag in byte 8.
TEST_F(CISSControllerWithFixedSense, ANonDataCommandReturnsItsLbaRegistersFromFixedSense) {
    std::vector<uint8_t> none;
    ATARequest request = ataCommand(0x27, none);
    // 0x40 sets the LBA-mode bit of the device register.
    request.currentTaskFile.bDevice = 0x40;
    ASSERT_TRUE(SendATARequest(device(kSataDrive), request));
    EXPECT_EQ(request.bSenseResponseCode, 0x70);
    // 0x1FFFFF splits into FF, FF and 1F across the three LBA bytes that fixed sense can carry.
    EXPECT_EQ(request.returnedRegisters[4], 0xFF) << "LBA (7:0)";
    EXPECT_EQ(request.returnedRegisters[6], 0xFF) << "LBA (15:8)";
    EXPECT_EQ(request.returnedRegisters[8], 0x1F) << "LBA (23:16)";
    EXPECT_EQ(request.returnedRegisters[7] & 0x80, 0x80) << "the extend flag, in the LBA (47:40) slot";
    EXPECT_EQ(request.returnedRegisters[10], 0x50) << "status";
}

TEST_F(CISSController, TheDriverAnswersTheMakersCSMIProbes) {
    DeviceAddress fields;
    // Parsing and opening are done by hand because the probes take a node rather than an address.
    ParseDeviceAddress(device(kController), fields);
    NodeHandle node;
    OpenNode(fields, false, node);
    RequestContext context(true);
    RequestBuffer reply(0);
    ASSERT_TRUE(ProbeCSMIDriverInfo(context, node, reply));
    // Each probe is answered with a reply of its own fixed size, 204 and 196 bytes for the first
    // two.
    EXPECT_EQ(reply.size(), 204u);
    EXPECT_EQ(reply.get32(20), 0u);
    ASSERT_TRUE(ProbeCSMIVendorControllerConfig(context, node, reply));
    EXPECT_EQ(reply.size(), 196u);
    EXPECT_EQ(reply.get32(20), 0u);
    ASSERT_TRUE(ProbeCSMIControllerStatus(context, node, reply));
    EXPECT_EQ(reply.get32(20), 0u);
    // All three probes go through the CSMI transport, and the count below shows each was sent
    // exactly once.
    for (const auto& r : requests()) {
        EXPECT_EQ(r.transport, "BRLCSMI");
    }
    EXPECT_EQ(requests().size(), 3u);
}

} // namespace
