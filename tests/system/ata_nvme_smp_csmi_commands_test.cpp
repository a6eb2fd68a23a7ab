// ATA, NVMe, SMP and CSMI command objects sent through the concrete command
// devices to simulated drives, expanders and adapters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/storage_miniport_buffer.h"
#include "sim/ata_device.h"
#include "sim/sat_disk.h"
#include "support/small_machines.h"
#include "transport_fixture.h"
#include "velk/commands/ATACommand.h"
#include "velk/commands/CSMICommand.h"
#include "velk/commands/NVMECommand.h"
#include "velk/commands/SMPCommand.h"
#include "velk/system/ConcreteATADevice.h"
#include "velk/system/ConcreteCSMIDevice.h"
#include "velk/system/ConcreteNVMEDevice.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace {

using namespace systemtest;
using namespace Core::SysMod;
using Kind = sim::FaultAction::Kind;

// ---------------------------------------------------------------- ATA

sim::ata::Identity ataIdentity(const char* model) {
    // Sets a world wide name so the identify test can check the byte order of words 108 to 111.
    sim::ata::Identity id;
    id.model = model;
    id.serial = "WD-SIM0000042";
    id.firmware = "01.02A03";
    id.worldWideName = 0x5000CCA012345678ull;
    return id;
}

// A plain ATA disk reached by ATA pass-through, and a SATA disk behind a
// SCSI node reached by ATA PASS-THROUGH(16).
class AtaCommands : public ::testing::TestWithParam<const char*> {
protected:
    // Both disks report the same identity, so every parameterized test compares against the same
    // strings whichever route it takes.
    void SetUp() override {
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("ahci0", {0x8086, 0xA282, 0, 0}, "storahci");
        adapter->attach({0, 0, 0}, std::make_shared<sim::AtaDisk>("ata0", ataIdentity("SIMATA HDD 2TB"),
                                                                   std::vector<sim::FirmwareImage>{}));
        adapter->attach({0, 1, 0}, std::make_shared<sim::SatDisk>("sata0", sim::ScsiDiskSettings{},
                                                                   ataIdentity("SIMATA HDD 2TB")));
        storage->addObject("\\\\.\\PhysicalDrive2", adapter, sim::ScsiAddress{0, 0, 0});
        storage->addObject("\\\\.\\PhysicalDrive3", adapter, sim::ScsiAddress{0, 1, 0});
    }
    void TearDown() override { plat::test::resetMachine(); }

    // Built from the route address when the fixture is constructed, which comes before SetUp fills
    // the machine.
    ConcreteATADevice device{GetParam()};
};

const std::string kAtaDisk =
    address({{FieldNodePath, "\\\\.\\PhysicalDrive2"}, {FieldProtocol, "5"}, {FieldBusType, "ATA"}});
const std::string kSataOnScsiNode =
    address({{FieldNodePath, "\\\\.\\PhysicalDrive3"}, {FieldProtocol, "5"}, {FieldBusType, "SCSIPT"}});

// The c_str pointers come from namespace-scope strings defined above in this file, so those
// strings are initialized before this instantiation and stay alive for the whole run.
INSTANTIATE_TEST_SUITE_P(Routes, AtaCommands, ::testing::Values(kAtaDisk.c_str(), kSataOnScsiNode.c_str()));

// Copies raw bytes without swapping, so the checks below see the text exactly as ATAIdentify left
// it.
std::string text(const uint8_t* data, size_t from, size_t to) {
    return std::string(reinterpret_cast<const char*>(data) + from, to - from);
}

// Serial is bytes 20 to 40 padded with spaces, firmware 46 to 54, model 54 to 94 padded to 40
// bytes; word 0 and byte 510 show that words outside the text fields are not swapped.
TEST_P(AtaCommands, IdentifyReadsItsTextFieldsInOrderAndLeavesOtherWordsAsSent) {
    ATAIdentify identify;
    ASSERT_TRUE(identify.Send(device));
    const uint8_t* d = identify.GetData();
    EXPECT_EQ(text(d, 20, 40), "WD-SIM0000042       ");
    EXPECT_EQ(text(d, 46, 54), "01.02A03");
    EXPECT_EQ(text(d, 54, 94), std::string("SIMATA HDD 2TB") + std::string(26, ' '));
    // The world wide name, word 108 first, each word's high byte first.
    EXPECT_EQ(std::vector<uint8_t>(d + 216, d + 224),
              (std::vector<uint8_t>{0x50, 0x00, 0xCC, 0xA0, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(d[0], 0x40) << "word 0 stays little-endian";
    EXPECT_EQ(d[510], 0xA5) << "integrity word signature";
    EXPECT_EQ(identify.GetReturnedRegisters()[10] & 0x01, 0) << "status without ERR";
    EXPECT_EQ(identify.GetReturnedRegisters()[10] & 0x40, 0x40) << "status DRDY";
}

TEST_P(AtaCommands, ReadLogExtReadsTheDirectoryAndTheIdentifyDataLog) {
    std::vector<uint8_t> directory(512, 0xEE);
    ATAReadLogExt readDirectory(0x00, 0, 1, directory.data(), 512);
    ASSERT_TRUE(readDirectory.Send(device));
    // Version is the little-endian word at bytes 0 and 1; the entry for log 0x30 is word 0x30, at
    // byte 96, and holds its page count, 4.
    EXPECT_EQ(directory[0] | directory[1] << 8, 1) << "directory version";
    EXPECT_EQ(directory[2 * 0x30] | directory[2 * 0x30 + 1] << 8, 4) << "pages of log 0x30, 0 to 3";

    // Page 1 of log 0x30 is the IDENTIFY DEVICE data as the drive sends it.
    std::vector<uint8_t> page(512, 0xEE);
    // Page 1 arrives raw, while ATAIdentify un-swaps its text; swapping the model range 54 to 94
    // back turns identify's copy into drive order, so only that range is compared.
    ATAReadLogExt readPage(0x30, 1, 1, page.data(), 512);
    ASSERT_TRUE(readPage.Send(device));
    ATAIdentify identify;
    ASSERT_TRUE(identify.Send(device));
    std::vector<uint8_t> swapped(identify.GetData(), identify.GetData() + 512);
    for (size_t i = 54; i < 94; i += 2) {
        std::swap(swapped[i], swapped[i + 1]);
    }
    EXPECT_EQ(std::vector<uint8_t>(page.begin() + 54, page.begin() + 94),
              std::vector<uint8_t>(swapped.begin() + 54, swapped.begin() + 94));
    EXPECT_EQ(page[510], 0xA5);
}

// The drive aborts pages past the end of a log, a log it does not keep and a
// SANITIZE it does not support; the returned registers still come back.
TEST_P(AtaCommands, AnAbortedCommandFailsWithItsErrorAndStatusRegisters) {
    // Log 0x30 has pages 0 to 3, so page 8 is past its end; log 0xB6 is not kept, and the
    // simulated drive does not support SANITIZE. All three fail, so they can share one buffer.
    std::vector<uint8_t> buffer(512, 0);
    ATAReadLogExt pastTheEnd(0x30, 8, 1, buffer.data(), 512);
    ATAReadLogExt unknownLog(0xB6, 0, 1, buffer.data(), 512);
    ATAGetSanitizeStatus sanitizeStatus;
    for (ATACommand* command : std::vector<ATACommand*>{&pastTheEnd, &unknownLog, &sanitizeStatus}) {
        EXPECT_FALSE(command->Send(device));
        const uint8_t* registers = command->GetReturnedRegisters();
        EXPECT_EQ(registers[0], 0x04) << "error: ABRT";
        EXPECT_EQ(registers[10] & 0x01, 0x01) << "status: ERR";
        // The formatted text opens with the error register as two hex digits and a space.
        EXPECT_EQ(command->FormatReturnedRegisters().substr(0, 3), "04 ");
    }
}

// ------------------------------------------------ task files as built

// Records the request block handed to it and answers with fixed registers.
class RecordingATADevice : public ATADevice {
public:
    // Keeps a copy of the request block as it stood at the call, then overwrites the returned
    // registers with answer and reports the whole data length as moved, as a full read would.
    bool Execute(ATACommand& command) override {
        sent = *command.GetRequest();
        std::memcpy(command.GetRequest()->returnedRegisters, answer, sizeof answer);
        command.RecordDataInMoved(sent.u32DataLength);
        return result;
    }
    Interface::SysMod::Command::ATARequest sent{};
    uint8_t answer[11] = {};
    bool result = true;
};

// One expected request: the current task file in struct order, its direction and its data length.
struct TaskFileCase {
    const char* name;
    std::shared_ptr<ATACommand> command;
    uint32_t direction;
    Interface::SysMod::Command::ATATaskFile current;
    uint32_t dataLength;
};

TEST(AtaTaskFiles, EachCommandSetsItsRegistersAndLeavesTheOthersZero) {
    static uint8_t logBuffer[512];
    // Identify puts 0xEC in byte 6. Read log puts count 1 in byte 1, log 0x30 in byte 2, page 8 in
    // byte 3 and 0x2F in byte 6. Both sanitize commands use 0xB4, direction 5 and no data, and
    // differ only in byte 1, which is 1 for the clear.
    const TaskFileCase cases[] = {
        {"identify", std::make_shared<ATAIdentify>(), 0, {0, 0, 0, 0, 0, 0, 0xEC, 0}, 512},
        {"read log 0x30 page 8", std::make_shared<ATAReadLogExt>(0x30, 8, 1, logBuffer, 512), 0,
         {0, 1, 0x30, 8, 0, 0, 0x2F, 0}, 512},
        {"sanitize status", std::make_shared<ATAGetSanitizeStatus>(), 5, {0, 0, 0, 0, 0, 0, 0xB4, 0}, 0},
        {"clear failed sanitize", std::make_shared<ATAClearFailedSanitize>(), 5, {0, 1, 0, 0, 0, 0, 0xB4, 0}, 0},
    };
    for (const TaskFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingATADevice device;
        // A timeout of 7 checks that SetTimeout reaches u32Timeout unchanged.
        c.command->SetTimeout(7);
        ASSERT_TRUE(c.command->Send(device));
        EXPECT_EQ(device.sent.u32Direction, c.direction);
        EXPECT_EQ(device.sent.u32Timeout, 7u);
        EXPECT_EQ(device.sent.u32DataLength, c.dataLength);
        EXPECT_EQ(std::memcmp(&device.sent.currentTaskFile, &c.current, sizeof c.current), 0);
        // Every case leaves the previous task file all zero.
        const Interface::SysMod::Command::ATATaskFile zero{};
        EXPECT_EQ(std::memcmp(&device.sent.previousTaskFile, &zero, sizeof zero), 0);
    }
}

TEST(AtaTaskFiles, ReturnedRegistersAreCopiedWhateverTheResultAndFormattedInUpperCaseHex) {
    ATAGetSanitizeStatus command;
    // Before any send, 11 zero registers joined by single spaces give 11 times 2 plus 10, that is
    // 32 characters.
    EXPECT_EQ(command.FormatReturnedRegisters(), "00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(command.FormatReturnedRegisters().size(), 32u);
    RecordingATADevice device;
    const uint8_t answer[11] = {0x04, 0, 0x01, 0, 0xAB, 0, 0, 0, 0, 0x40, 0x51};
    std::memcpy(device.answer, answer, sizeof answer);
    // The device fails the send, yet the answer still appears in the formatted registers, in
    // upper-case hex such as AB.
    device.result = false;
    EXPECT_FALSE(command.Send(device));
    EXPECT_EQ(command.FormatReturnedRegisters(), "04 00 01 00 AB 00 00 00 00 40 51");
}

// The identify text fields are swapped only after a successful send.
TEST(AtaTaskFiles, AFailedIdentifyLeavesTheDataAsTheTransportLeftIt) {
    RecordingATADevice device;
    device.result = false;
    ATAIdentify identify;
    // pData points into the same buffer GetData returns, so bytes written here are the ones
    // checked after the send; a swap would have turned W then D into D then W.
    auto* data = static_cast<uint8_t*>(identify.GetRequest()->pData);
    data[20] = 'W';
    data[21] = 'D';
    EXPECT_FALSE(identify.Send(device));
    EXPECT_EQ(identify.GetData()[20], 'W');
    EXPECT_EQ(identify.GetData()[21], 'D');
}

// ---------------------------------------------------------------- NVMe

class NvmeCommands : public ::testing::Test {
protected:
    // Clears the request log after the machine loads, so each test's log holds only its own
    // requests.
    void SetUp() override {
        ASSERT_TRUE(machine.loaded()) << machine.error();
        plat::test::requestLog().clear();
    }
    storagetest::DescribedMachine machine{storagemachines::kNvmeDrive};
    ConcreteNVMEDevice device{address({{FieldNodePath, "\\\\.\\Scsi3:"}})};
};

TEST_F(NvmeCommands, IdentifyControllerReadsTheControllerDataStructure) {
    NVMEIdentifyController identify;
    ASSERT_TRUE(identify.Send(device));
    // NVMe text is read raw: serial at bytes 4 to 18, model from byte 24, with no byte swapping as
    // in ATA.
    EXPECT_EQ(text(identify.GetData(), 4, 18), "S4EWNX0N123456");
    EXPECT_EQ(text(identify.GetData(), 24, 35), "SIMNVME 960");
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].command, "NVME IDENTIFY");
    // The logged 64-byte submission entry: opcode 0x06 in byte 0, namespace in bytes 4 to 7, and
    // dword 10, at byte 40, holding CNS 1.
    ASSERT_EQ(log[0].cdb.size(), 64u);
    EXPECT_EQ(log[0].cdb[0], 0x06);
    EXPECT_EQ(log[0].cdb[4], 0x00) << "namespace 0";
    EXPECT_EQ(log[0].cdb[40], 0x01) << "CNS 1";
}

TEST_F(NvmeCommands, GetLogPageReadsTheHealthLogOfAllNamespaces) {
    NVMEGetLogPage health;
    ASSERT_TRUE(health.Send(device));
    // Temperature is the little-endian value in bytes 1 and 2.
    EXPECT_EQ(health.GetData()[1] | health.GetData()[2] << 8, 318) << "temperature";
    EXPECT_EQ(health.GetData()[3], 98) << "available spare";
    EXPECT_EQ(health.GetData()[5], 3) << "percentage used";
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].cdb[0], 0x02);
    // Namespace 0xFFFFFFFF asks for the log of all namespaces.
    EXPECT_EQ(std::vector<uint8_t>(log[0].cdb.begin() + 4, log[0].cdb.begin() + 8),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    // Dword 10 holds log id 2 and a zero-based dword count of 0x7F, that is 128 dwords, the 512
    // bytes of the request.
    EXPECT_EQ(std::vector<uint8_t>(log[0].cdb.begin() + 40, log[0].cdb.begin() + 44),
              (std::vector<uint8_t>{0x02, 0x00, 0x7F, 0x00}))
        << "log 2, 128 dwords";
}

// System error 31 fails the identify transfer; every one of the 4096 bytes still holds 0x55, the
// fill the buffer carries before any read.
TEST_F(NvmeCommands, AFailedSendLeavesTheReadFill) {
    sim::FaultMatch match;
    match.command = "NVME IDENTIFY";
    inject(match, systemError(31));
    NVMEIdentifyController identify;
    EXPECT_FALSE(identify.Send(device));
    EXPECT_EQ(std::vector<uint8_t>(identify.GetData(), identify.GetData() + 4096), std::vector<uint8_t>(4096, 0x55));
}

// Both reads fill a structure of fixed size: one the drive moved short of
// it is no reply, and the send fails, as when the drive refuses it.
TEST_F(NvmeCommands, AReadTheDriveCutShortFails) {
    // cut is how many bytes short the drive moves. Identify cut by 4066 moves 30 bytes, ending
    // inside the model that starts at 24. Health cut by 510 moves 2, ending inside the temperature
    // at bytes 1 and 2. A cut of 4096 moves nothing but is still logged.
    const struct {
        const char* what;
        const char* command;
        uint32_t cut;
    } cases[] = {
        {"identify, one byte", "NVME IDENTIFY", 1},
        {"identify, three bytes", "NVME IDENTIFY", 3},
        {"identify, inside the model", "NVME IDENTIFY", 4096 - 30},
        {"identify, nothing moved", "NVME IDENTIFY", 4096},
        {"health log, one byte", "NVME GET LOG PAGE", 1},
        {"health log, inside the temperature", "NVME GET LOG PAGE", 512 - 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Faults and the log are cleared on every pass, so an earlier cut cannot act again and the
        // log holds exactly this pass's request.
        plat::test::faults().clear();
        plat::test::requestLog().clear();
        sim::FaultMatch match;
        match.command = c.command;
        sim::FaultAction cut;
        cut.kind = sim::FaultAction::Kind::ShortAnswer;
        cut.bytes = c.cut;
        inject(match, cut);
        NVMEIdentifyController identify;
        NVMEGetLogPage health;
        // Both commands are built on every pass; only the one whose name the fault matches is
        // sent.
        NVMECommand& command = std::string(c.command) == "NVME IDENTIFY" ? static_cast<NVMECommand&>(identify)
                                                                          : static_cast<NVMECommand&>(health);
        const uint32_t length = command.GetRequest()->u32DataLength;
        EXPECT_FALSE(command.Send(device));
        EXPECT_EQ(command.Transferred(), length - c.cut);
        const auto log = requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].dataIn.length, length - c.cut) << "the cut acted";
    }
    // With no fault left, a whole identify succeeds with all 4096 bytes, so the failures above
    // came from the cuts alone.
    plat::test::faults().clear();
    NVMEIdentifyController identify;
    EXPECT_TRUE(identify.Send(device));
    EXPECT_EQ(identify.Transferred(), 4096u);
}

TEST(NvmeRequests, BothCommandsPointTheEntryAndTheRequestAtTheirBuffer) {
    NVMEIdentifyController identify;
    NVMEGetLogPage health;
    const std::pair<NVMECommand*, const uint8_t*> commands[] = {{&identify, identify.GetData()},
                                                                {&health, health.GetData()}};
    for (const auto& [command, data] : commands) {
        const auto* r = command->GetRequest();
        // Dwords 6 and 7 of the entry form the 64-bit data pointer, low half first; it must equal
        // the address of the command's own buffer.
        const auto pointer = uint64_t{r->u32Command[6]} | uint64_t{r->u32Command[7]} << 32;
        EXPECT_EQ(pointer, reinterpret_cast<uintptr_t>(data));
        EXPECT_EQ(r->pData, data);
        // Dword 9 carries the same length as u32DataLength; both commands read from the device on
        // queue 0.
        EXPECT_EQ(r->u32Command[9], r->u32DataLength);
        EXPECT_EQ(r->u32Direction, 0u);
        EXPECT_EQ(r->u32QueueId, 0u);
    }
    EXPECT_EQ(identify.GetRequest()->u32DataLength, 4096u);
    EXPECT_EQ(health.GetRequest()->u32DataLength, 512u);
}

// ---------------------------------------------------------------- SMP

const char* const kSisStorage = R"({
  "adapters": [{
    "name": "sis0",
    "pci": {"vendor": "9005", "device": "028F", "subsystemVendor": "9005", "subsystem": "0800"},
    "service": "ARCHBA",
    "objects": ["\\\\.\\Scsi4:"],
    "sis": {"node": {"path": 3, "target": 0, "lun": 0}, "reportsNode": true,
            "nodeIdentity": {"vendor": "SIMVEND", "product": "SIMSIS VNODE", "revision": "1.00", "serial": "SISNODE1"}},
    "devices": [
      {"name": "sisexp0", "address": "500605B0000001FF", "kind": "expander", "phys": [{}, {}, {}, {}]}
    ]
  }]
})";

class SmpCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine.loaded()) << machine.error();
        plat::test::requestLog().clear();
    }
    // REPORT GENERAL to the expander, with a stale low-level status.
    void reportGeneral(SMPCommand& command) {
        auto* r = command.GetRequest();
        r->bFrameType = 0x40;
        r->bFunction = 0x00;
        const uint8_t expander[8] = {0x50, 0x06, 0x05, 0xB0, 0x00, 0x00, 0x01, 0xFF};
        std::memcpy(r->destinationSasAddress, expander, sizeof expander);
        r->pResponseData = response.data();
        r->u32ResponseDataSize = static_cast<uint32_t>(response.size());
        r->i32LowLevelStatus = 1117;
    }
    storagetest::DescribedMachine machine{kSisStorage};
    // Addresses the expander through the sis0 node, with the parent's SCSI address and the
    // expander's SAS address as protocol addresses.
    ConcreteSCSIDevice expander{address({{FieldNodePath, "\\\\.\\Scsi4:"},
                                         {FieldProtocol, "2"},
                                         {FieldProtocolAddress, "CISS:500605B0000001FF"},
                                         {FieldParentProtocolAddress, "SCSI:3:0:0"},
                                         {FieldKind, "EXPANDER"}})};
    // Response buffer of 64 bytes, prefilled with 0xEE so bytes no transfer reached can be
    // counted.
    std::vector<uint8_t> response = std::vector<uint8_t>(64, 0xEE);
};

TEST_F(SmpCommands, SendClearsTheLowLevelStatusAndReachesTheExpander) {
    SMPCommand command;
    reportGeneral(command);
    ASSERT_TRUE(command.Send(expander));
    EXPECT_EQ(command.GetRequest()->i32LowLevelStatus, 0);
    // Frame type becomes 0x41 on the reply. response holds the frame after its 4-byte header, so
    // response[5] is frame byte 9.
    EXPECT_EQ(command.GetRequest()->bFrameType, 0x41);
    EXPECT_EQ(command.GetRequest()->bFunctionResult, 0x00);
    EXPECT_EQ(response[5], 4) << "number of phys";
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].command, "SMP REPORT GENERAL");
}

TEST_F(SmpCommands, AFailedTransferFailsTheSend) {
    sim::FaultMatch match;
    match.command = "SMP REPORT GENERAL";
    // Error 1117 fails the transfer, and the status it leaves stays non-zero after Send.
    inject(match, systemError(1117));
    SMPCommand command;
    reportGeneral(command);
    EXPECT_FALSE(command.Send(expander));
    EXPECT_NE(command.GetRequest()->i32LowLevelStatus, 0);
}

// A response frame the expander cut short (fewer bytes than its response
// length gives) fails the send; the response fields and bytes it did not
// move stay as they were. REPORT GENERAL's frame is 72 bytes.
TEST_F(SmpCommands, AResponseCutShortFailsTheSendAndLeavesWhatDidNotMove) {
    // cut is how many bytes short the 72-byte frame arrives; 0 is the whole frame, and 70 short
    // moves only 2 header bytes.
    const struct {
        const char* what;
        uint32_t cut;
        bool sent;
    } cases[] = {
        {"whole", 0, true},
        {"one byte short", 1, false},
        {"three bytes short", 3, false},
        {"cut inside the enclosure identifier", 72 - 16, false},
        {"the header only", 72 - 4, false},
        {"part of the header", 72 - 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::test::faults().clear();
        plat::test::requestLog().clear();
        if (c.cut != 0) {
            sim::FaultMatch match;
            match.command = "SMP REPORT GENERAL";
            sim::FaultAction cut;
            cut.kind = sim::FaultAction::Kind::ShortAnswer;
            cut.bytes = c.cut;
            inject(match, cut);
        }
        // The fixture's buffer is shared by every case, so it is refilled before each one.
        std::fill(response.begin(), response.end(), 0xEE);
        SMPCommand command;
        reportGeneral(command);
        // Both header fields start at 0xEE, so the checks below show whether the transfer reached
        // them.
        command.GetRequest()->bFunctionResult = 0xEE;
        command.GetRequest()->bResponseByte3 = 0xEE;
        EXPECT_EQ(command.Send(expander), c.sent);
        const uint32_t moved = 72 - c.cut;
        EXPECT_EQ(command.ResponseBytes(), moved);
        const auto log = requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].dataIn.length, moved) << "the cut acted";
        // Frame bytes 2 and 3 fill bFunctionResult and bResponseByte3; byte 3 is 17 four-byte
        // words, 68 bytes, which with the header make the 72.
        EXPECT_EQ(command.GetRequest()->bFunctionResult, moved > 2 ? 0x00 : 0xEE);
        EXPECT_EQ(command.GetRequest()->bResponseByte3, moved > 3 ? 17 : 0xEE);
        // Data bytes reaching response are moved minus the 4-byte header, capped at 64. A cut of
        // 56 moves 16 bytes, so 12 data bytes and 52 untouched fill bytes; the whole frame gives
        // 68, capped to 64, leaving no fill.
        const size_t data = std::min<size_t>(moved > 4 ? moved - 4 : 0, response.size());
        EXPECT_EQ(std::count(response.begin() + data, response.end(), 0xEE),
                  static_cast<long>(response.size() - data));
    }
}

// A transport that reports success while leaving a low-level status.
class StatusLeavingDevice : public ConcreteSCSIDevice {
public:
    // Empty node path, since this device never reaches a transport.
    StatusLeavingDevice() : ConcreteSCSIDevice("") {}
    // Counts every call and reports success, yet leaves the chosen low-level status and a 4-byte
    // header behind.
    bool ExecuteSMP(SMPCommand& command) override {
        ++calls;
        command.GetRequest()->i32LowLevelStatus = leave;
        command.ResponseBytes() = 4;  // a header telling of nothing after it
        return true;
    }
    int32_t leave = 0;
    int calls = 0;
};

// A status of 21 left after a successful transfer fails both Execute and Send. A stale 5 set
// before Send is cleared first, so the third call succeeds; calls is 3 because each of the three
// reached the device once.
TEST(SmpStatus, ASucceededTransferWithALowLevelStatusFails) {
    StatusLeavingDevice device;
    SMPCommand command;
    device.leave = 21;
    EXPECT_FALSE(command.Execute(device));
    EXPECT_FALSE(command.Send(device));
    device.leave = 0;
    command.GetRequest()->i32LowLevelStatus = 5;
    EXPECT_TRUE(command.Send(device)) << "a stale status is cleared before the send";
    EXPECT_EQ(device.calls, 3);
}

// ---------------------------------------------------------------- CSMI

class CsmiCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine.loaded()) << machine.error();
        plat::test::requestLog().clear();
    }
    // Builds a drive address on the Scsi2 node with protocol 3 and the given CSMI protocol
    // address.
    static std::string drive(const std::string& protocolAddress) {
        return address(
            {{FieldNodePath, "\\\\.\\Scsi2:"}, {FieldProtocol, "3"}, {FieldProtocolAddress, protocolAddress}});
    }
    storagetest::DescribedMachine machine{storagemachines::kCsmiHba};
};

TEST_F(CsmiCommands, TheFlagChoosesBetweenPauseAndResume) {
    ConcreteCSMIDevice device(drive("CSMI:0:5000C500000000A1"));
    EXPECT_TRUE(CSMIPauseResumeActivity(1).Send(device));
    EXPECT_TRUE(CSMIPauseResumeActivity(0).Send(device));
    // A protocol address with an empty SAS part fails; the log holds only 2 entries, so that send
    // never reached the adapter.
    ConcreteCSMIDevice unaddressed(drive("CSMI:0:"));
    EXPECT_FALSE(CSMIPauseResumeActivity(1).Send(unaddressed));
    const auto log = requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].command, "CSMI PAUSE ACTIVITY");
    EXPECT_EQ(log[1].command, "CSMI RESUME ACTIVITY");
}

// Records the parameter block handed to it.
class RecordingCSMIDevice : public CSMIDevice {
public:
    // Copies the first 8 bytes of the block handed in; sent starts as 0xEE, so any byte not copied
    // would still show as fill.
    bool Execute(const Interface::SysMod::Command::CSMIParameterBlock& parameters) override {
        std::memcpy(sent, &parameters, sizeof sent);
        return true;
    }
    uint8_t sent[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
};

// The flag lands in byte 0 and the other 7 bytes stay zero, for both flag values.
TEST(CsmiParameterBlock, SendStartsFromEightZeroBytesAndSetsOnlyThePauseFlag) {
    const struct {
        uint8_t flag;
        std::vector<uint8_t> block;
    } cases[] = {{0, {0, 0, 0, 0, 0, 0, 0, 0}}, {1, {1, 0, 0, 0, 0, 0, 0, 0}}};
    for (const auto& c : cases) {
        RecordingCSMIDevice device;
        EXPECT_TRUE(CSMIPauseResumeActivity(c.flag).Send(device));
        EXPECT_EQ(std::vector<uint8_t>(device.sent, device.sent + 8), c.block) << int{c.flag};
    }
}

} // namespace
