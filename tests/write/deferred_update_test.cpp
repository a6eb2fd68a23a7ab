// The physical-drive deferred update on ctrl0 of the sample machine: the
// script the simulated controller's engine keeps, its pieces and their
// selectors, the status command, the drive's reset step by its INQUIRY data
// and mode, the argument guards, the filter and the capability description.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "controller_flash_machine.h"
#include "platform/testing.h"
#include "velk/core/DebugLog.h"
#include "velk/core/DeviceAssociation.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/OutputStream.h"
#include "velk/operations/write/PhysicalDrivePyrel.h"
#include "velk/operations/write/PhysicalDriveWriteDeferredUpdate.h"
#include "velk/operations/write/SenseDeferredUpdate.h"
#include "velk/operations/OperationConstants.h"
#include "velk/schema/AssociationNames.h"
#include "velk/schema/ControllerAttributes.h"
#include "velk/schema/OperationArguments.h"
#include "velk/schema/PhysicalDrive.h"

namespace {

using flashtest::AddArguments;
using flashtest::Image;
using flashtest::Arguments;
using flashtest::InMemory;
using flashtest::Records;
using flashtest::SimulatedCtrl0;
using Operations::PhysicalDriveWriteDeferredUpdate;
using raidtest::DevicePtr;

constexpr const char* kWritePiece = "BMIC WRITE 0x36";
constexpr const char* kSetStatus = "BMIC WRITE 0x37";

// An extended INQUIRY page whose ACTIVATE MICROCODE field holds the code.
std::string ExtendedInquiry(unsigned code)
{
    char head[16];
    std::snprintf(head, sizeof head, "0086003C%02X", code << 6);
    return head + std::string(2 * 59, '0');
}

// Standard INQUIRY data of an SPC-3 disk (VERSION 5): "SIMVEND",
// "SIMSAS 1200", "A100".
std::string Spc3Inquiry()
{
    std::string text = "000005125B00000253494D56454E442053494D5341532031323030202020202041313030";
    return text + std::string(2 * 96 - text.size(), '0');
}

std::string Disk(unsigned number, const std::string& extra = "")
{
    const std::string n = std::to_string(number);
    return R"({"name":"ctrl0disk)" + n + R"(","number":)" + n + R"(,"kind":"scsiDisk",)" + extra +
           raidtest::Identity("SIMSAS 1200", "RAIDDISK" + n, number) + "}";
}

std::string RawVpd(unsigned code)
{
    return R"("rawReplies":{"vpdPages":{"86":")" + ExtendedInquiry(code) + R"("}},)";
}

const std::string kSata = R"({"name":"ctrl0disk6","number":6,"kind":"sataDisk","ata":{"model":"SIMATA SSD 960GB",)"
                          R"("serial":"RAIDSATA6","firmware":"SF01","worldWideName":"5002538E40A1B2C6"}})";

// Keeps the debug log of the operation's categories.
class LogLines : public Common::OutputStream {
public:
    void Write(const char* data, std::uint64_t length) override { text.append(data, length); }
    std::string text;
};

LogLines& OperationLog()
{
    static Common::shared_ptr<LogLines> sink = [] {
        Common::shared_ptr<LogLines> lines(new LogLines);
        Common::AddDebugLogStream(0x1FFF, lines);
        return lines;
    }();
    return *sink;
}

// An instruction of a kept script, briefly: "RS" REQUEST SENSE, "WB07"
// WRITE BUFFER mode 7, "SSU", "TUR", "sleep2000", "reset".
std::string Brief(const sim::DeferredUpdateInstruction& i)
{
    if (i.tag == sim::DeferredUpdateInstruction::kControllerTag) {
        return i.command == 1 ? "sleep" + std::to_string(i.parameters[0] | i.parameters[1] << 8) : "reset";
    }
    char text[8];
    switch (i.cdb[0]) {
    case 0x03: return "RS";
    case 0x1B: return "SSU";
    case 0x00: return "TUR";
    default: std::snprintf(text, sizeof text, "WB%02X", i.cdb[1]); return text;
    }
}

class DeferredUpdate : public raidtest::RaidMachine {
protected:
    void SetUp() override
    {
        imageFile_ = path_.parent_path() / ("ostrel-deferred-" + std::to_string(::getpid()) + ".bin");
        std::ofstream(imageFile_, std::ios::binary)
            .write(reinterpret_cast<const char*>(kImage.data()), static_cast<std::streamsize>(kImage.size()));
        const std::string images =
            R"("firmwareImages":[{"file":")" + imageFile_.filename().string() + R"(","revision":"B700"}],)";
        Load({Disk(0, images), Disk(1, RawVpd(1)), Disk(2, RawVpd(2)), Disk(3, RawVpd(3)),
              Disk(4, R"("rawReplies":{"inquiry":")" + Spc3Inquiry() + R"("},)"), Disk(261), kSata},
             {}, {{"maxPhysicalDrives", "512"}});
        plat::test::requestLog().clear();
        OperationLog().text.clear();
    }

    void TearDown() override
    {
        raidtest::RaidMachine::TearDown();
        std::filesystem::remove(imageFile_);
    }

    DevicePtr Drive(unsigned number)
    {
        Core::DeviceFinder finder(Controller());
        finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
            ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_PHYSICAL_DRIVE))));
        finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
            ATTR_NAME_DEVICE_NUMBER, Core::AttributeValue(std::to_string(number))));
        const DevicePtr drive = finder.Find(2);
        EXPECT_TRUE(drive) << number;
        return drive;
    }

    Core::OperationReturn Queue(unsigned number, const Arguments& arguments)
    {
        const DevicePtr drive = Drive(number);
        return drive ? QueueOn(*drive, arguments) : Core::OperationReturn();
    }

    static Core::OperationReturn QueueOn(Core::Device& drive, const Arguments& arguments)
    {
        PhysicalDriveWriteDeferredUpdate operation;
        AddArguments(operation, arguments);
        return operation.visit(drive);
    }

    static sim::DeferredUpdateKey Key(uint16_t number) { return {SimulatedCtrl0()->name(), number}; }

    // The script the controller keeps for the drive.
    static std::optional<sim::DeferredUpdateScript> Kept(uint16_t number)
    {
        const std::vector<uint8_t> bytes = SimulatedCtrl0()->deferredUpdates().read(Key(number), 16 * 32768);
        return sim::checkDeferredUpdateScript(bytes).script;
    }

    static std::vector<std::string> Instructions(uint16_t number)
    {
        std::vector<std::string> brief;
        if (const auto script = Kept(number)) {
            for (const auto& instruction : script->instructions) brief.push_back(Brief(instruction));
        }
        return brief;
    }

    static uint32_t StatusWord(uint16_t number)
    {
        const std::vector<uint8_t> status = SimulatedCtrl0()->deferredUpdates().senseStatus(Key(number));
        return status[8] | status[9] << 8 | status[10] << 16 | static_cast<uint32_t>(status[11]) << 24;
    }

    const std::vector<uint8_t> kImage = Image(70000);
    std::filesystem::path imageFile_;
};

TEST_F(DeferredUpdate, QueuesAnUpdateTheControllerKeepsAndPlaysAtItsRestart)
{
    plat::test::VirtualClockScope clock;
    const Core::OperationReturn result = Queue(0, InMemory(kImage));
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(StatusWord(0), 2u);

    const auto script = Kept(0);
    ASSERT_TRUE(script);
    const auto data = script->data();
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), kImage);
    const auto request = script->request();
    const std::string texts(request.begin() + 40, request.begin() + 100);
    // The controller reports the serial number blank-padded to 20 characters.
    EXPECT_EQ(texts, "A100A1000101SIMVEND SIMSAS 1200     A100RAIDDISK0           ");
    EXPECT_EQ(Instructions(0), (std::vector<std::string>{"RS", "WB07", "WB07", "WB07", "sleep10000", "reset",
                                                         "sleep2000", "SSU", "TUR"}));
    EXPECT_EQ(Records(kWritePiece).size(), 3u);
    EXPECT_EQ(Records(kSetStatus).size(), 1u);
    EXPECT_NE(OperationLog().text.find("Flash Started Pyrel Deferred"), std::string::npos);
    EXPECT_NE(OperationLog().text.find("Queuing update on next reboot"), std::string::npos);
    EXPECT_NE(OperationLog().text.find("Flash succeeded"), std::string::npos);

    // The status read finds the update pending: status word 2.
    std::array<uint8_t, 156> status{};
    Operations::SenseDeferredUpdate sense;
    AddArguments(sense, {{ATTR_NAME_BUFFER_ADDRESS, std::to_string(reinterpret_cast<uintptr_t>(status.data()))},
                         {ATTR_NAME_BUFFER_SIZE, "156"}});
    EXPECT_TRUE(sense.visit(*Drive(0)).IsSuccess());
    EXPECT_EQ(status[8] | status[9] << 8 | status[10] << 16 | status[11] << 24, 2);

    // At the restart the controller downloads the image to the drive, resets
    // and restarts it; the drive's unit attention after the reset fails the
    // first START STOP UNIT, which the controller repeats.
    plat::test::requestLog().clear();
    const std::vector<sim::DeferredUpdatePlay> plays = SimulatedCtrl0()->deferredUpdates().reboot();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_TRUE(plays[0].completed);
    std::vector<std::string> played;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) played.push_back(record.command);
    EXPECT_EQ(played, (std::vector<std::string>{"REQUEST SENSE", "WRITE BUFFER", "WRITE BUFFER", "WRITE BUFFER",
                                                "SLEEP", "BUS DEVICE RESET", "SLEEP", "START STOP UNIT",
                                                "START STOP UNIT", "TEST UNIT READY"}));
}

// A script marked immediate is played when its status is set, the
// controller answering the status command once the play has run.
TEST_F(DeferredUpdate, AnImmediateScriptPlaysWhenQueued)
{
    plat::test::VirtualClockScope clock;
    auto& drive = dynamic_cast<Schema::PhysicalDrive&>(*Drive(0));
    PhysicalDriveWriteDeferredUpdate::PhysicalDrivePyrel script;
    script.Build(drive.GetSharedThis(), kImage.data(), static_cast<uint32_t>(kImage.size()), 7, true, 32768);
    EXPECT_TRUE(PhysicalDriveWriteDeferredUpdate::TransferScript(drive, script).IsSuccess());
    plat::test::requestLog().clear();
    EXPECT_TRUE(PhysicalDriveWriteDeferredUpdate::QueueUpdate(drive).IsSuccess());
    std::vector<std::string> sent;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) sent.push_back(record.command);
    EXPECT_EQ(sent, (std::vector<std::string>{"REQUEST SENSE", "WRITE BUFFER", "WRITE BUFFER", "WRITE BUFFER",
                                              "SLEEP", "BUS DEVICE RESET", "SLEEP", "START STOP UNIT",
                                              "START STOP UNIT", "TEST UNIT READY", kSetStatus}));
    // Played, the script is no longer kept.
    EXPECT_FALSE(Kept(0));
}

TEST_F(DeferredUpdate, WritesTheScriptInPiecesNamingTheDrive)
{
    // Mode 5 on these drives: REQUEST SENSE, one download, sleep, reset,
    // sleep, START STOP UNIT, TEST UNIT READY: 204 + 7 x 40 bytes and the image.
    constexpr std::size_t kScriptBase = 484;
    struct Case {
        unsigned drive;
        std::size_t scriptSize;
        std::vector<std::vector<uint8_t>> selectors;  // CDB bytes 2 to 5 and 9 of each piece
        const char* sizeLine;
    };
    const std::vector<Case> cases = {
        {0, 1000, {{0, 1, 1, 0, 0}}, "size:1000 padded:1024 chunksize:32768 chunks:1"},
        {0, 32768, {{0, 1, 1, 0, 0}}, "size:32768 padded:32768 chunksize:32768 chunks:1"},
        {0, 32769, {{0, 2, 1, 0, 0}, {0, 2, 2, 0, 0}}, "size:32769 padded:33280 chunksize:32768 chunks:2"},
        {261, 70000, {{5, 3, 1, 0, 1}, {5, 3, 2, 0, 1}, {5, 3, 3, 0, 1}}, "chunks:3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scriptSize);
        plat::test::requestLog().clear();
        OperationLog().text.clear();
        const std::vector<uint8_t> image = Image(c.scriptSize - kScriptBase);
        Arguments arguments = InMemory(image);
        arguments.emplace_back(ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "5");
        EXPECT_TRUE(Queue(c.drive, arguments).IsSuccess());
        EXPECT_NE(OperationLog().text.find(c.sizeLine), std::string::npos) << OperationLog().text;
        const std::vector<sim::RequestRecord> pieces = Records(kWritePiece);
        ASSERT_EQ(pieces.size(), c.selectors.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::vector<uint8_t>& cdb = pieces[i].cdb;
            EXPECT_EQ((std::vector<uint8_t>{cdb[2], cdb[3], cdb[4], cdb[5], cdb[9]}), c.selectors[i]);
            EXPECT_EQ(pieces[i].dataOut.length, 32768u);
            EXPECT_EQ(pieces[i].drive, c.drive);
        }
        // The last piece: the script's last bytes, then zeros.
        const std::size_t tail = c.scriptSize - 32768 * (pieces.size() - 1);
        std::vector<uint8_t> last(32768, 0);
        const auto kept = SimulatedCtrl0()->deferredUpdates().read(Key(static_cast<uint16_t>(c.drive)),
                                                                   32768 * pieces.size());
        std::copy_n(kept.begin() + static_cast<std::ptrdiff_t>(32768 * (pieces.size() - 1)), tail, last.begin());
        EXPECT_EQ(pieces.back().dataOut.crc32, ::crc32_z(0, last.data(), last.size()));
        const std::vector<sim::RequestRecord> status = Records(kSetStatus);
        ASSERT_EQ(status.size(), 1u);
        EXPECT_EQ((std::vector<uint8_t>{status[0].cdb[2], status[0].cdb[9]}),
                  (std::vector<uint8_t>{static_cast<uint8_t>(c.drive & 0xFF), static_cast<uint8_t>(c.drive >> 8)}));
        EXPECT_EQ(StatusWord(static_cast<uint16_t>(c.drive)), 2u);
    }

    // A drive without its number is addressed as drive 0.
    const DevicePtr drive = Drive(1);
    drive->RemoveAttribute(ATTR_NAME_DEVICE_NUMBER);
    plat::test::requestLog().clear();
    EXPECT_TRUE(QueueOn(*drive, InMemory(kImage)).IsSuccess());
    const std::vector<sim::RequestRecord> pieces = Records(kWritePiece);
    ASSERT_EQ(pieces.size(), 3u);
    for (const sim::RequestRecord& piece : pieces) EXPECT_EQ(piece.drive, 0u);
    EXPECT_EQ(Records(kSetStatus).at(0).drive, 0u);
}

TEST_F(DeferredUpdate, AFailedCommandEndsTheRun)
{
    struct Case {
        const char* command;
        unsigned nth;
        std::size_t piecesSent;
        std::size_t statusSent;
        bool dumpLogged;
    };
    const std::vector<Case> cases = {
        {kWritePiece, 2, 2, 0, true},
        {kSetStatus, 1, 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        plat::test::requestLog().clear();
        OperationLog().text.clear();
        plat::test::faults().clear();
        sim::Fault fault;
        fault.match.target = "ctrl0disk0";
        fault.match.command = c.command;
        fault.match.nth = c.nth;
        fault.action.kind = sim::FaultAction::Kind::CheckCondition;
        fault.action.sense.key = 0x05;
        fault.action.sense.asc = 0x24;
        plat::test::faults().add(fault);
        const Core::OperationReturn result = Queue(0, InMemory(kImage));
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB)
            << result.GetAttributeText(ATTR_NAME_STATUS);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_SCSI_SENSE_KEY), "5");
        EXPECT_EQ(Records(kWritePiece).size(), c.piecesSent);
        EXPECT_EQ(Records(kSetStatus).size(), c.statusSent);
        const std::string& log = OperationLog().text;
        EXPECT_EQ(log.find("Pyrel segment 2/3 transfer FAILED") != std::string::npos, c.dumpLogged);
        EXPECT_EQ(log.find("Pyrel Header:") != std::string::npos, c.dumpLogged);
        EXPECT_NE(log.find("Flash failed"), std::string::npos);
        EXPECT_NE(StatusWord(0), 2u);
    }
}

TEST_F(DeferredUpdate, TheDrivesResetStepFollowsItsInquiryDataAndTheMode)
{
    const std::vector<std::string> head = {"RS", "WB07", "WB07", "WB07"};
    const std::vector<std::string> restart = {"sleep2000", "SSU", "TUR"};
    const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b,
                         const std::vector<std::string>& c = {}) {
        a.insert(a.end(), b.begin(), b.end());
        a.insert(a.end(), c.begin(), c.end());
        return a;
    };
    struct Case {
        const char* name;
        unsigned drive;
        const char* mode;
        unsigned failedInquiry;  // the INQUIRY to the drive that fails (0: none)
        bool withoutInterface;
        std::vector<std::string> instructions;
    };
    const std::vector<Case> cases = {
        {"page code 0", 0, "7", 0, false, join(head, {"sleep10000", "reset"}, restart)},
        {"page code 1", 1, "7", 0, false, join(head, restart)},
        {"page code 2", 2, "7", 0, false, join(head, {"reset"}, restart)},
        {"page code 3", 3, "7", 0, false, join(head, {"sleep10000", "reset"}, restart)},
        {"page code 2, mode 5", 2, "5", 0, false, {"RS", "WB05", "reset", "sleep2000", "SSU", "TUR"}},
        {"page unreadable", 1, "7", 2, false, join(head, {"sleep10000", "reset"}, restart)},
        {"no interface attribute", 1, "7", 0, true, join(head, {"sleep10000", "reset"}, restart)},
        {"INQUIRY failed", 0, "7", 1, false, join(head, restart)},
        {"SPC-3 drive", 4, "7", 0, false, join(head, restart)},
        {"SATA drive", 6, "7", 0, false, join(head, restart)},
        {"mode 14 activates", 0, "14", 0, false, {"RS", "WB0E", "WB0E", "WB0E", "WB0F", "sleep2000", "SSU", "TUR"}},
        {"another mode", 2, "6", 0, false, {"RS", "WB06", "WB06", "WB06", "sleep2000", "SSU", "TUR"}},
        {"mode text read as 8 bits", 2, "263", 0, false, join(head, {"reset"}, restart)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::test::faults().clear();
        if (c.failedInquiry != 0) {
            sim::Fault fault;
            fault.match.target = "ctrl0disk" + std::to_string(c.drive);
            fault.match.command = "INQUIRY";
            fault.match.nth = c.failedInquiry;
            fault.action.kind = sim::FaultAction::Kind::CheckCondition;
            fault.action.sense.key = 0x05;
            fault.action.sense.asc = 0x24;
            plat::test::faults().add(fault);
        }
        if (c.withoutInterface) Drive(c.drive)->RemoveAttribute(ATTR_NAME_INTERFACE);
        Arguments arguments = InMemory(kImage);
        arguments.emplace_back(ATTR_NAME_SCSI_WRITE_BUFFER_MODE, c.mode);
        EXPECT_TRUE(Queue(c.drive, arguments).IsSuccess());
        EXPECT_EQ(Instructions(static_cast<uint16_t>(c.drive)), c.instructions);
    }
    // The engine version each interface needs.
    const auto engineVersion = [](uint16_t number) {
        const std::optional<sim::DeferredUpdateScript> script = Kept(number);
        const auto request = script->request();
        return std::string(request.begin() + 48, request.begin() + 52);
    };
    EXPECT_EQ(engineVersion(6), "0102");
    EXPECT_EQ(engineVersion(4), "0101");
}

TEST_F(DeferredUpdate, RefusedArgumentsSendNothing)
{
    const std::vector<uint8_t> small = Image(100);
    const std::string address = std::to_string(reinterpret_cast<uintptr_t>(small.data()));
    // Largest image of 255 pieces: 255 x 32768 less the script's own 484 bytes.
    const std::vector<uint8_t> large = Image(255 * 32768 - 484 + 1);
    struct Case {
        const char* name;
        Arguments arguments;
        const char* status;
        const char* argument;
    };
    const std::vector<Case> cases = {
        {"no address", {{ATTR_NAME_BUFFER_SIZE, "100"}}, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_ADDRESS},
        {"no size", {{ATTR_NAME_BUFFER_ADDRESS, address}}, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_SIZE},
        {"neither", {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_SIZE},
        {"mode 239",
         {{ATTR_NAME_BUFFER_ADDRESS, address}, {ATTR_NAME_BUFFER_SIZE, "100"}, {ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "239"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_BUFFER_MODE},
        {"mode 495 (239 in 8 bits)",
         {{ATTR_NAME_BUFFER_ADDRESS, address}, {ATTR_NAME_BUFFER_SIZE, "100"}, {ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "495"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_BUFFER_MODE},
        {"negative size", {{ATTR_NAME_BUFFER_ADDRESS, address}, {ATTR_NAME_BUFFER_SIZE, "-1"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
        {"address 0", {{ATTR_NAME_BUFFER_ADDRESS, "0"}, {ATTR_NAME_BUFFER_SIZE, "100"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS},
        {"transfer size 0",
         {{ATTR_NAME_BUFFER_ADDRESS, address}, {ATTR_NAME_BUFFER_SIZE, "100"}, {ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "0"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE},
        {"a script of 256 pieces", InMemory(large), ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
        {"an image past 255 pieces", {{ATTR_NAME_BUFFER_ADDRESS, address}, {ATTR_NAME_BUFFER_SIZE, "8355841"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::test::requestLog().clear();
        OperationLog().text.clear();
        const Core::OperationReturn result = Queue(0, c.arguments);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), c.status);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), c.argument);
        EXPECT_TRUE(Records(kWritePiece).empty());
        EXPECT_TRUE(Records(kSetStatus).empty());
        EXPECT_EQ(OperationLog().text.find("Flash Started"), std::string::npos);
        EXPECT_NE(OperationLog().text.find("Flash failed"), std::string::npos);
    }
}

TEST_F(DeferredUpdate, AcceptedEdgesOfTheArguments)
{
    struct Case {
        const char* name;
        Arguments extra;
        std::size_t imageSize;
        std::vector<std::string> instructions;
    };
    const std::vector<Case> cases = {
        {"mode 5 ignores the transfer size", {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "5"}, {ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "0"}},
         1000, {"RS", "WB05", "sleep10000", "reset", "sleep2000", "SSU", "TUR"}},
        {"an empty image", {}, 0, {"RS", "sleep10000", "reset", "sleep2000", "SSU", "TUR"}},
        {"a transfer size of its own", {{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "65536"}}, 70000,
         {"RS", "WB07", "WB07", "sleep10000", "reset", "sleep2000", "SSU", "TUR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> image = Image(c.imageSize);
        Arguments arguments = {{ATTR_NAME_BUFFER_ADDRESS, c.imageSize == 0 ? "0" : std::to_string(reinterpret_cast<uintptr_t>(image.data()))},
                               {ATTR_NAME_BUFFER_SIZE, std::to_string(c.imageSize)}};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        EXPECT_TRUE(Queue(0, arguments).IsSuccess());
        EXPECT_EQ(Instructions(0), c.instructions);
        EXPECT_EQ(StatusWord(0), 2u);
    }
}

TEST_F(DeferredUpdate, OfferedToDrivesTheControllerRunsInRaid)
{
    const DevicePtr controller = Controller();
    const DevicePtr drive = Drive(0);
    const auto set = [](const DevicePtr& device, const char* name, const std::string& value) {
        device->AddAttribute(Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(value)));
    };
    struct Case {
        const char* name;
        const char* controllerMode;         // null: none
        const char* pendingControllerMode;  // null: none
        const char* driveType;              // null: none
        const char* reason;                 // null: offered
    };
    const std::vector<Case> cases = {
        {"a data drive", nullptr, nullptr, ATTR_VALUE_DRIVE_TYPE_DATA, nullptr},
        {"an unassigned drive", ATTR_VALUE_CONTROLLER_MODE_MIXED, nullptr, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED, nullptr},
        {"no drive type", nullptr, nullptr, nullptr, ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_UNAVAILABLE},
        {"an HBA-mode drive", nullptr, nullptr, ATTR_VALUE_DRIVE_TYPE_HBA_MODE,
         ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_HBA},
        {"a drive going HBA", nullptr, nullptr, ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING,
         ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_HBA},
        {"a drive not for RAID", nullptr, nullptr, ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID,
         ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_HBA},
        {"an HBA-mode controller", ATTR_VALUE_CONTROLLER_MODE_HBA, nullptr, ATTR_VALUE_DRIVE_TYPE_DATA,
         ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_HBA},
        {"a controller going HBA", ATTR_VALUE_CONTROLLER_MODE_MIXED, ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA,
         ATTR_VALUE_DRIVE_TYPE_DATA, ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_HBA},
    };
    const auto setOrRemove = [&set](const DevicePtr& device, const char* name, const char* value) {
        device->RemoveAttribute(name);
        if (value != nullptr) set(device, name, value);
    };
    set(controller, ATTR_NAME_DDFF_VERSION, ATTR_VALUE_DDFF_VERSION_SAS_AND_SATA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setOrRemove(controller, ATTR_NAME_CONTROLLER_MODE, c.controllerMode);
        setOrRemove(controller, ATTR_NAME_PENDING_CONTROLLER_MODE, c.pendingControllerMode);
        setOrRemove(drive, ATTR_NAME_DRIVE_TYPE, c.driveType);
        const Core::FilterReturn offered = PhysicalDriveWriteDeferredUpdate().GetFilter()->Apply(drive);
        EXPECT_EQ(offered.available, c.reason == nullptr);
        if (c.reason != nullptr) {
            EXPECT_EQ(offered.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), c.reason);
        }
    }
    // The deferred-update format rules come first.
    controller->RemoveAttribute(ATTR_NAME_DDFF_VERSION);
    const Core::FilterReturn offered = PhysicalDriveWriteDeferredUpdate().GetFilter()->Apply(drive);
    EXPECT_EQ(offered.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON),
              ATTR_VALUE_UNAVAILABLE_REASON_DDFF_VERSION_NOT_AVAILABLE);
}

// On a mixed-mode controller a drive is linked to the ports whose
// connections it uses; the first one's modes decide with the drive's type.
TEST_F(DeferredUpdate, OfferedToDrivesTheirPortRunsInRaid)
{
    std::string disk = Disk(0);
    disk.pop_back();
    Load({disk + R"(,"placement":{"connections":[0]}})"}, {},
         {{"identifyDetails", R"({"extendedLength":300,"moreFeatureBits":4096})"}});
    const DevicePtr drive = Drive(0);
    const Common::shared_ptr<Core::DeviceAssociation> ports = drive->GetAssociation(ASSOCIATION_PORT_DEVICE);
    ASSERT_TRUE(ports && ports->BeginDevices() != ports->EndDevices());
    const DevicePtr port = *ports->BeginDevices();
    const auto set = [](const DevicePtr& device, const char* name, const char* value) {
        device->RemoveAttribute(name);
        if (value != nullptr) {
            device->AddAttribute(Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(value)));
        }
    };
    set(Controller(), ATTR_NAME_DDFF_VERSION, ATTR_VALUE_DDFF_VERSION_SAS_ONLY);
    set(Controller(), ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_MIXED);
    struct Case {
        const char* portMode;         // null: none
        const char* pendingPortMode;  // null: none
        const char* driveType;
        bool offered;
    };
    const std::vector<Case> cases = {
        {ATTR_VALUE_PORT_MODE_KORVEX, ATTR_VALUE_PENDING_PORT_MODE_KORVEX, ATTR_VALUE_DRIVE_TYPE_DATA, true},
        {ATTR_VALUE_PORT_MODE_HBA, nullptr, ATTR_VALUE_DRIVE_TYPE_DATA, false},
        {ATTR_VALUE_PORT_MODE_KORVEX, ATTR_VALUE_PENDING_PORT_MODE_HBA, ATTR_VALUE_DRIVE_TYPE_DATA, false},
        {ATTR_VALUE_PORT_MODE_MIXED, nullptr, ATTR_VALUE_DRIVE_TYPE_DATA, true},
        {ATTR_VALUE_PORT_MODE_MIXED, nullptr, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED, false},
        {ATTR_VALUE_PORT_MODE_KORVEX, ATTR_VALUE_PENDING_PORT_MODE_MIXED, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED, false},
        {nullptr, nullptr, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.portMode ? c.portMode : "-") + " " + (c.pendingPortMode ? c.pendingPortMode : "-") +
                     " " + c.driveType);
        set(port, ATTR_NAME_PORT_MODE, c.portMode);
        set(port, ATTR_NAME_PENDING_PORT_MODE, c.pendingPortMode);
        set(drive, ATTR_NAME_DRIVE_TYPE, c.driveType);
        const Core::FilterReturn offered = PhysicalDriveWriteDeferredUpdate().GetFilter()->Apply(drive);
        EXPECT_EQ(offered.available, c.offered);
        EXPECT_EQ(offered.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON),
                  c.offered ? "" : ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_HBA);
    }
}

// A capability tree as indented lines: "class <attribute> [max <n>]" and
// "<value>[+default][+current]".
void Describe(Core::Capability& node, const std::string& indent, std::vector<std::string>& lines,
              const std::string& attribute = "")
{
    for (auto c = node.BeginChildren(); c != node.EndChildren(); ++c) {
        Core::Capability& child = **c;
        if (child.HasAttribute(ATTR_NAME_ATTRIBUTE_NAME)) {
            std::string line = indent + "class " + child.GetAttributeText(ATTR_NAME_ATTRIBUTE_NAME) + " " +
                               child.GetAttributeText(ATTR_NAME_INSTANCE_RANGE);
            if (child.HasAttribute(ATTR_NAME_MAXIMUM_VALUE)) line += " max " + child.GetAttributeText(ATTR_NAME_MAXIMUM_VALUE);
            lines.push_back(line);
        } else {
            std::string line = indent + "'" + child.GetAttributeText(attribute) + "'";
            if (child.HasAttributeValue(ATTR_NAME_DEFAULT_VALUE, ATTR_VALUE_DEFAULT_VALUE_TRUE)) line += "+default";
            if (child.HasAttributeValue(ATTR_NAME_CURRENT_VALUE, ATTR_VALUE_CURRENT_VALUE_TRUE)) line += "+current";
            lines.push_back(line);
        }
        Describe(child, indent + "  ", lines, child.GetAttributeText(ATTR_NAME_ATTRIBUTE_NAME));
    }
}

TEST_F(DeferredUpdate, DescribesItsArguments)
{
    PhysicalDriveWriteDeferredUpdate operation;
    std::vector<std::string> lines;
    Describe(*operation.GetCapability(Drive(0)), "", lines);
    const std::string open = ATTR_VALUE_INSTANCE_RANGE_OPEN;
    const std::string transfer = std::string("    class ") + ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE + " " + open + " max 131072";
    const std::string size = std::string("    class ") + ATTR_NAME_BUFFER_SIZE + " " + open + " max ";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         std::string("class ") + ATTR_NAME_BUFFER_ADDRESS + " " + open,
                         std::string("class ") + ATTR_NAME_SCSI_WRITE_BUFFER_MODE + " " + ATTR_VALUE_INSTANCE_RANGE_CLOSED,
                         "  '5'", size + "16777215", "      ''",
                         "  '7'+default+current", transfer, "      '32768'+default+current", size + "4294967295", "      ''",
                         "  '14'", transfer, "      '32768'+default+current", size + "4294967295", "      ''",
                         "  '239'", transfer, "      '32768'+default+current", size + "4294967295", "      ''",
                     }));
}

}  // namespace
