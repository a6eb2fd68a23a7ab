// The bridge's device information commands on the example machine: each
// read reaches the drive by its command path (through ctrl0, through the
// CSMI adapter hba0, to nvme0, to the generic adapters' drives, the AHCI disk
// taking its ATA commands directly) with its CDB, its label in the command
// log and its reply dumped; the size rules of the ATA reads; the identify
// blocks of ctrl0 and its drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "bridge_machine.h"
#include "bridge_request_records.h"
#include "controller/described_controller.h"
#include "os_common/generic/HexDump.h"
#include "os_common/hal/command/cdbInterface.h"
#include "os_common/hal/command/scsiRequestSupport.h"

namespace {

using bridgetest::Bytes;
using bridgetest::Lines;
using bridgetest::Requests;
// The example machine after the bridge's re-enumeration, its request log
// cleared.
class InformationCommands : public bridgetest::BridgeMachine {
protected:
    // Clearing the request log after the base setup means every later count of requests starts at
    // zero, so any request the setup itself sent is never counted against a test.
    void SetUp() override
    {
        BridgeMachine::SetUp();
        plat::test::requestLog().clear();
    }
};

// hba0's SAS and SATA drives, nvme0, the SAS disk of the generic adapter
// sas0 and the disk of the AHCI adapter, which takes ATA commands directly.
constexpr const char* kHbaSas = "NONQJPD:5000C500000000A1";
constexpr const char* kHbaSata = "NONQJPD:5000C500000000E1";
constexpr const char* kNvme = "NONQJPD:S4EWNX0N123456";
constexpr const char* kGenericSas = "NONQJPD:5000C5001234ABCD";
constexpr const char* kAtaDirect = "NONQJPD:ATA0000001";
constexpr const char* kAbsent = "NONQJPD:NOSUCHDRIVE";

using Read = std::function<bool(hal::StorageApiVelk&, const char* id, uint8_t* buffer)>;

// The size becomes the bytes moved: the 36 of the drives' standard data.
bool Inquiry(hal::StorageApiVelk& bridge, const char* id, uint8_t* buffer)
{
    // The size goes in far larger than the reply. The CDB still asks for 95 bytes (0x5F in byte
    // 4), and the drive moves 36. The bridge writes the 36 back into `size`.
    uint32_t size = 256;
    const bool answered = bridge.SCSI_Inquiry(id, buffer, size);
    EXPECT_EQ(size, 36u);
    return answered;
}

bool IdentifyDevice(hal::StorageApiVelk& bridge, const char* id, uint8_t* buffer)
{
    // IDENTIFY DEVICE data is one 512-byte block, so the size goes in as 512 and must come back
    // unchanged.
    uint32_t size = 512;
    const bool answered = bridge.ATA_IdentifyDevice(id, buffer, size);
    EXPECT_EQ(size, 512u);
    return answered;
}

// Reads through the bridge; every line of its command log that matches.
std::vector<std::string> Matching(const std::string& log, const std::string& pattern)
{
    std::vector<std::string> found;
    const std::regex wanted(pattern);
    // Lines splits the log, so a pattern anchored with ^ and $ must match one whole line rather
    // than a stretch across two.
    for (const std::string& line : Lines(log)) {
        if (std::regex_search(line, wanted)) found.push_back(line);
    }
    return found;
}

TEST_F(InformationCommands, EachReadReachesTheDriveByItsPathWithItsCdb)
{
    struct Case {
        const char* id;
        Read read;
        const char* command;     // as the simulated device logs it
        const char* transport;   // the envelope it arrived in
        std::vector<uint8_t> cdb;  // the CDB, or the task file of a direct ATA request
        // The transfer length the device recorded, which comes from the CDB and not from the
        // buffer. For example, the INQUIRY cases record 95 from the 0x5F allocation although
        // Inquiry passes a size of 256.
        uint32_t transfer;
        std::string sending;     // the transport's first line for it
    };
    // The 64 passed as the length reaches the CDB in byte 8, and the device records a transfer of
    // 64.
    const Read modeSense8 = [](hal::StorageApiVelk& b, const char* id, uint8_t* buffer) {
        return b.SCSI_ModeSense(id, 0x08, 0, buffer, 64);
    };
    // Page 0x80 goes into byte 2 with byte 1 set to 0x01, and the 64-byte length goes into byte 4.
    const Read vpd80 = [](hal::StorageApiVelk& b, const char* id, uint8_t* buffer) {
        return b.SCSI_InquiryVPD(id, 0x80, buffer, 64);
    };
    // Log address 0x30 and page 3 appear as 0x30 and 3 in bytes 8 and 10 of the pass-through CDB,
    // and in bytes 2 and 3 of the direct task file.
    const Read readLog30 = [](hal::StorageApiVelk& b, const char* id, uint8_t* buffer) {
        uint32_t size = 512;
        const bool answered = b.ATA_ReadLogExt(id, 0x30, 3, buffer, size);
        EXPECT_EQ(size, 512u);
        return answered;
    };
    const Read smartLog = [](hal::StorageApiVelk& b, const char* id, uint8_t* buffer) {
        uint32_t size = 512;
        const bool answered = b.ATA_SMARTReadLog(id, 0x00, 0, buffer, size);
        EXPECT_EQ(size, 512u);
        return answered;
    };
    // The 0x5F in byte 4 is the 95-byte allocation that every INQUIRY case expects as its
    // transfer.
    const std::vector<uint8_t> inquiry = Bytes({0x12, 0, 0, 0, 0x5F, 0});
    // ATA PASS-THROUGH(16), opcode 0x85, with a count of 1 in byte 6 and the ATA command 0xEC in
    // byte 14.
    const std::vector<uint8_t> identify = Bytes({0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0});
    // The same envelope, with 0xD5 in byte 4, 0x4F and 0xC2 in bytes 10 and 12, and the ATA
    // command 0xB0 in byte 14.
    const std::vector<uint8_t> smart = Bytes({0x85, 0x08, 0x0E, 0, 0xD5, 0, 1, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0});
    // These are copied into std::string because a string literal added to the const char* ids
    // would not compile, while a literal added to a std::string does.
    const std::string ctrl0Bay0 = bridgetest::kCtrl0Bay0;
    const std::string ctrl0Bay1 = bridgetest::kCtrl0Bay1;
    // Drives behind ctrl0 are logged as a "command", drives behind adapters as a "request", and
    // the AHCI disk's reads as "direct ATA".
    const Case cases[] = {
        {bridgetest::kCtrl0Bay0, Inquiry, "INQUIRY", "BRLCISS", inquiry, 95,
         "Sending SCSI Inquiry command to device " + ctrl0Bay0},
        {kHbaSas, Inquiry, "INQUIRY", "CSMISAS", inquiry, 95,
         std::string("Sending SCSI Inquiry request to device ") + kHbaSas},
        {kNvme, Inquiry, "INQUIRY", "SCSI_PASS_THROUGH_DIRECT", inquiry, 95,
         std::string("Sending SCSI Inquiry request to device ") + kNvme},
        {kGenericSas, Inquiry, "INQUIRY", "SCSI_PASS_THROUGH_DIRECT", inquiry, 95,
         std::string("Sending SCSI Inquiry request to device ") + kGenericSas},
        {bridgetest::kCtrl0Bay0, modeSense8, "MODE SENSE(10)", "BRLCISS", Bytes({0x5A, 0x08, 0x08, 0, 0, 0, 0, 0, 64, 0}),
         64, "Sending SCSI Mode Sense, page 0x8 command to device " + ctrl0Bay0},
        {kHbaSas, vpd80, "INQUIRY", "CSMISAS", Bytes({0x12, 0x01, 0x80, 0, 64, 0}), 64,
         std::string("Sending SCSI Inquiry VPD page 0x80 request to device ") + kHbaSas},
        {kNvme, vpd80, "INQUIRY", "SCSI_PASS_THROUGH_DIRECT", Bytes({0x12, 0x01, 0x80, 0, 64, 0}), 64,
         std::string("Sending SCSI Inquiry VPD page 0x80 request to device ") + kNvme},
        {bridgetest::kCtrl0Bay1, IdentifyDevice, "ATA PASS-THROUGH(16)", "BRLCISS", identify, 512,
         "Sending ATA Identify Device command to device " + ctrl0Bay1},
        {kHbaSata, IdentifyDevice, "ATA PASS-THROUGH(16)", "CSMISAS", identify, 512,
         std::string("Sending ATA Identify Device request to device ") + kHbaSata},
        {kAtaDirect, IdentifyDevice, "IDENTIFY DEVICE", "ATA_PASS_THROUGH_DIRECT", Bytes({0, 1, 0, 0, 0, 0, 0xEC, 0}),
         512, std::string("Sending direct ATA Identify Device request to device ") + kAtaDirect},
        {kHbaSata, readLog30, "ATA PASS-THROUGH(16)", "CSMISAS",
         Bytes({0x85, 0x09, 0x0E, 0, 0, 0, 1, 0, 0x30, 0, 3, 0, 0, 0, 0x2F, 0}), 512,
         std::string("Sending ATA ReadLogExt 0x30/0x3 request to device ") + kHbaSata},
        {kAtaDirect, readLog30, "READ LOG EXT", "ATA_PASS_THROUGH_DIRECT", Bytes({0, 1, 0x30, 3, 0, 0, 0x2F, 0}), 512,
         std::string("Sending direct ATA ReadLogExt 0x30/0x3 request to device ") + kAtaDirect},
        {bridgetest::kCtrl0Bay1, smartLog, "ATA PASS-THROUGH(16)", "BRLCISS", smart, 512,
         "Sending ATA SMARTReadLog 0x0/0x0 command to device " + ctrl0Bay1},
        {kAtaDirect, smartLog, "SMART READ LOG", "ATA_PASS_THROUGH_DIRECT", Bytes({0xD5, 1, 0, 0x4F, 0xC2, 0, 0xB0, 0}),
         512, std::string("Sending direct ATA SMARTReadLog 0x0/0x0 request to device ") + kAtaDirect},
    };
    // Both logs are cleared for each case, so Requests and the log search see only this one read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sending);
        plat::test::requestLog().clear();
        commandLog_.clear();
        // The zeroed buffer is larger than any transfer below, so a read cannot overrun it.
        std::array<uint8_t, 1024> buffer{};
        EXPECT_TRUE(c.read(Bridge(), c.id, buffer.data()));
        // Only requests recorded under the device's own command name are counted. Exactly one
        // means the read sent no retry or second command of that name.
        const std::vector<sim::RequestRecord> sent = Requests(c.command);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].transport, c.transport);
        EXPECT_EQ(sent[0].cdb, c.cdb);
        EXPECT_EQ(sent[0].transferLength, c.transfer);
        // Only the head of the data the device recorded is compared, as many bytes as that head
        // holds.
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + sent[0].dataIn.head.size()),
                  sent[0].dataIn.head);
        const std::string log = commandLog_.text();
        EXPECT_NE(log.find(c.sending + "\n"), std::string::npos) << log;
        // The first bytes the drive moved follow, 64 of them at most.
        const auto dumped = static_cast<uint32_t>(std::min<size_t>(sent[0].dataIn.length, 64));
        // The dump must stand on lines of its own. For example, a 36-byte INQUIRY reply dumps all
        // 36 bytes, while a 512-byte identify block dumps only 64.
        EXPECT_NE(log.find("\n" + hexDump(buffer.data(), dumped) + "\n"), std::string::npos) << log;
    }
}

TEST_F(InformationCommands, ModeSenseNamesItsSubpageOnlyWhenThereIsOne)
{
    struct Case {
        uint8_t page;
        uint8_t subpage;
        const char* label;
    };
    const Case cases[] = {
        {0x08, 0, "SCSI Mode Sense, page 0x8"},
        {0x0A, 0, "SCSI Mode Sense, page 0xA"},
        {0x1C, 1, "SCSI Mode Sense, page 0x1C subpage 0x1"},
    };
    // The request log is not cleared inside this loop, so the three MODE SENSE(10) requests add
    // up, and index 2 is the page 0x1C case.
    for (const Case& c : cases) {
        commandLog_.clear();
        std::array<uint8_t, 64> buffer{};
        // The return value is not checked; only the logged label matters here.
        Bridge().SCSI_ModeSense(kHbaSas, c.page, c.subpage, buffer.data(), 64);
        EXPECT_NE(commandLog_.text().find(std::string("Sending ") + c.label + " request to device "), std::string::npos)
            << commandLog_.text();
    }
    ASSERT_EQ(Requests("MODE SENSE(10)").size(), 3u);
    // The page goes in byte 2 and the subpage in byte 3, here 0x1C and 0x01.
    EXPECT_EQ(Requests("MODE SENSE(10)")[2].cdb, Bytes({0x5A, 0x08, 0x1C, 0x01, 0, 0, 0, 0, 64, 0}));
}

// A device no framework id names gets nothing sent and nothing logged, and
// the sizes stay as the caller gave them.
TEST_F(InformationCommands, AnAbsentDeviceAnswersFalseWithNothingSentOrLogged)
{
    std::array<uint8_t, 4096> buffer{};
    // An unusual size such as 300 shows that the call left it untouched, rather than setting some
    // standard value.
    uint32_t size = 300;
    EXPECT_FALSE(Bridge().SCSI_Inquiry(kAbsent, buffer.data(), size));
    EXPECT_EQ(size, 300u);
    EXPECT_FALSE(Bridge().SCSI_ModeSense(kAbsent, 8, 0, buffer.data(), 64));
    EXPECT_FALSE(Bridge().SCSI_InquiryVPD(kAbsent, 0x80, buffer.data(), 64));
    EXPECT_FALSE(Bridge().SCSI_ReportSupportedWriteBufferModes(kAbsent));
    EXPECT_FALSE(Bridge().BMIC_IdentifyController(kAbsent, buffer.data()));
    EXPECT_FALSE(Bridge().BMIC_IdentifyPhysicalDrive(kAbsent, buffer.data()));
    // One size of 1024 is shared by the three ATA reads, and each of them must leave it as it is.
    size = 1024;
    EXPECT_FALSE(Bridge().ATA_IdentifyDevice(kAbsent, buffer.data(), size));
    EXPECT_EQ(size, 1024u);
    EXPECT_FALSE(Bridge().ATA_ReadLogExt(kAbsent, 0, 0, buffer.data(), size));
    EXPECT_EQ(size, 1024u);
    EXPECT_FALSE(Bridge().ATA_SMARTReadLog(kAbsent, 0, 0, buffer.data(), size));
    EXPECT_EQ(size, 1024u);
    // Besides sending nothing, the bridge writes no line at all, not even an error.
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
    EXPECT_EQ(commandLog_.text(), "");
}

// A refused read answers false; the reads that report a size report 0.
TEST_F(InformationCommands, AFailedReadAnswersFalseWithTheSizeZero)
{
    std::array<uint8_t, 1024> buffer{};
    uint32_t size = 512;
    // A SAS drive refuses ATA PASS-THROUGH.
    EXPECT_FALSE(Bridge().ATA_IdentifyDevice(bridgetest::kCtrl0Bay0, buffer.data(), size));
    // Unlike a call rejected before sending, a read the drive refused resets the size to 0.
    EXPECT_EQ(size, 0u);
    size = 512;
    EXPECT_FALSE(Bridge().ATA_ReadLogExt(kHbaSas, 0x30, 0, buffer.data(), size));
    EXPECT_EQ(size, 0u);
    size = 512;
    EXPECT_FALSE(Bridge().ATA_SMARTReadLog(kNvme, 0, 0, buffer.data(), size));
    EXPECT_EQ(size, 0u);
    // The AHCI disk answers no SCSI command: code 17 carries only ATA PASS-THROUGH.
    size = 256;
    EXPECT_FALSE(Bridge().SCSI_Inquiry(kAtaDirect, buffer.data(), size));
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(Requests("INQUIRY").empty());
    // The three refused ATA reads above were each sent as ATA PASS-THROUGH(16) and refused by the
    // drive. The AHCI INQUIRY added nothing to the log.
    EXPECT_EQ(Requests("ATA PASS-THROUGH(16)").size(), 3u);
    EXPECT_EQ(commandLog_.text().find("\n0F 0E 0D"), std::string::npos) << "nothing dumped";
}

TEST_F(InformationCommands, InquiryRefusesABufferShorterThanItsReply)
{
    // One byte short of the 95 the INQUIRY CDB asks for, so the call throws before any request
    // goes out.
    std::array<uint8_t, 94> buffer{};
    uint32_t size = 94;
    EXPECT_THROW(Bridge().SCSI_Inquiry(kHbaSas, buffer.data(), size), hal::SCSIRequestSupport::BufferOverRunException);
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
    // The lock left with the exception.
    bridgetest::WhileLockedElsewhere(Bridge(), [] { return 0; });
}

TEST_F(InformationCommands, SupportedWriteBufferModesAreAskedOnlyThroughAnAdapterAndNeverAnswerTrue)
{
    // The answer is false even though the drive replied with good status below.
    EXPECT_FALSE(Bridge().SCSI_ReportSupportedWriteBufferModes(kHbaSas));
    const std::vector<sim::RequestRecord> sent = Requests("REPORT SUPPORTED OPERATION CODES");
    ASSERT_EQ(sent.size(), 1u);
    // Opcode 0xA3 with service action 0x0C and reporting options 0x02, asking about opcode 0x3B
    // (WRITE BUFFER) with 0x01 in byte 5. The 44-byte allocation appears as 0x2C in byte 9.
    EXPECT_EQ(sent[0].cdb, Bytes({0xA3, 0x0C, 0x02, 0x3B, 0, 0x01, 0, 0, 0, 0x2C, 0, 0}));
    EXPECT_EQ(sent[0].transferLength, 44u);
    EXPECT_EQ(sent[0].scsiStatus, 0) << "the drive answered";
    EXPECT_NE(commandLog_.text().find("SCSI Report Supported OpCodes (Write Buffer modes) request succeeded"),
              std::string::npos);
    // Shorter than asked, the reply is whole: its CDB size says how long it is.
    EXPECT_LT(sent[0].dataIn.length, 44u);
    EXPECT_EQ(commandLog_.text().find("reply cut short"), std::string::npos) << commandLog_.text();

    commandLog_.clear();
    plat::test::requestLog().clear();
    // A drive behind ctrl0 is skipped outright: nothing is sent, and the log holds one fixed line.
    EXPECT_FALSE(Bridge().SCSI_ReportSupportedWriteBufferModes(bridgetest::kCtrl0Bay0));
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
    EXPECT_EQ(commandLog_.text(), "Report Supported Operation Codes for Write Buffer mode field skipped & failed\n");
}

TEST_F(InformationCommands, IdentifyControllerCopiesTheControllersBlockWithoutADump)
{
    std::array<uint8_t, 1024> buffer{};
    EXPECT_TRUE(Bridge().BMIC_IdentifyController(bridgetest::kCtrl0, buffer.data()));
    const std::vector<sim::RequestRecord> sent = Requests("BMIC READ 0x11");
    ASSERT_EQ(sent.size(), 1u);
    // A BMIC read, opcode 0x26, with 0x11 in byte 6. The request is recorded under the name "BMIC
    // READ 0x11".
    EXPECT_EQ(sent[0].cdb, Bytes({0x26, 0, 0, 0, 0, 0, 0x11, 0x04, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + sent[0].dataIn.head.size()), sent[0].dataIn.head);
    const std::string log = commandLog_.text();
    EXPECT_NE(log.find("Sending Identify Controller command to device AC:2993686580\n"), std::string::npos) << log;
    // Unlike Identify Physical Drive below, this read dumps nothing into the log.
    EXPECT_EQ(log.find("0F 0E 0D"), std::string::npos) << log;

    plat::test::requestLog().clear();
    // A null buffer is refused before anything is sent, for the controller and for a drive alike.
    EXPECT_FALSE(Bridge().BMIC_IdentifyController(bridgetest::kCtrl0, nullptr));
    EXPECT_FALSE(Bridge().BMIC_IdentifyPhysicalDrive(bridgetest::kCtrl0Bay0, nullptr));
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
}

TEST_F(InformationCommands, IdentifyPhysicalDriveAsksTheControllerByTheDrivesNumber)
{
    // Each drive is named by the controller's id plus ",PD:" and its number, for example
    // "AC:2993686580,PD:4".
    for (const uint16_t number : {0, 1, 4}) {
        const std::string id = std::string(bridgetest::kCtrl0) + ",PD:" + std::to_string(number);
        plat::test::requestLog().clear();
        commandLog_.clear();
        std::array<uint8_t, 2560> buffer{};
        EXPECT_TRUE(Bridge().BMIC_IdentifyPhysicalDrive(id, buffer.data())) << id;
        const std::vector<sim::RequestRecord> sent = Requests("BMIC READ 0x15");
        ASSERT_EQ(sent.size(), 1u) << id;
        // The request goes to the controller, with the drive's number carried in the record's
        // drive field.
        EXPECT_EQ(sent[0].target, "ctrl0/CISS:0000000000000000") << "sent to the controller";
        EXPECT_EQ(sent[0].drive, number);
        // The transfer of 2560 bytes fills exactly the 2560-byte buffer given here.
        EXPECT_EQ(sent[0].transferLength, 2560u);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + sent[0].dataIn.head.size()),
                  sent[0].dataIn.head);
        const std::string log = commandLog_.text();
        EXPECT_NE(log.find("Sending Identify Physical Drive (disk " + std::to_string(number) +
                           ") command to device AC:2993686580\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("\n" + hexDump(buffer.data(), 64) + "\n"), std::string::npos) << log;
    }
    // A drive behind an adapter has no controller to ask.
    std::array<uint8_t, 2560> buffer{};
    plat::test::requestLog().clear();
    commandLog_.clear();
    // A drive behind hba0 has no BMIC path, so the call answers false without sending anything.
    EXPECT_FALSE(Bridge().BMIC_IdentifyPhysicalDrive(kHbaSas, buffer.data()));
    EXPECT_FALSE(Bridge().BMIC_IdentifyController("HBA:2405799005", buffer.data()));
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
    // The refusal names the adapter's id and not the drive's, and only the controller call's
    // refusal is checked here.
    EXPECT_NE(commandLog_.text().find("Device HBA:2405799005 does not support OPERATION_READ_BMIC_COMMAND\n"),
              std::string::npos)
        << commandLog_.text();
}

TEST_F(InformationCommands, IdentifyDeviceTakesABufferOfAtLeast512Bytes)
{
    struct Case {
        bool buffer;
        uint32_t size;
        bool nullLine;
        bool sizeLine;
    };
    // Each case is a buffer present or null, a size, and which rejection lines to expect. A null
    // buffer with the bad size 100 must produce both lines, so both checks run before the call
    // returns.
    const Case cases[] = {
        {false, 512, true, false},
        {true, 100, false, true},
        {false, 100, true, true},
    };
    // Each rejection line must begin with four digits and end with the function's name, followed
    // by its reason.
    const std::string head = R"(^\d{4}:.*:hal::StorageApiVelk::ATA_IdentifyDevice )";
    for (const Case& c : cases) {
        commandLog_.clear();
        std::array<uint8_t, 512> buffer{};
        uint32_t size = c.size;
        EXPECT_FALSE(Bridge().ATA_IdentifyDevice(kHbaSata, c.buffer ? buffer.data() : nullptr, size));
        // A call rejected by these checks leaves the size as given. Only a read the drive refused
        // sets it to 0.
        EXPECT_EQ(size, c.size);
        const std::string log = commandLog_.text();
        EXPECT_EQ(Matching(log, head + "buffer address of 0 is not supported$").size(), c.nullLine ? 1u : 0u) << log;
        EXPECT_EQ(Matching(log, head + R"(size \()" + std::to_string(c.size) + R"(\) must be 512$)").size(),
                  c.sizeLine ? 1u : 0u)
            << log;
        // The log holds no line besides the expected rejections.
        EXPECT_EQ(Lines(log).size(), size_t{c.nullLine} + size_t{c.sizeLine}) << log;
    }
    EXPECT_EQ(plat::test::requestLog().size(), 0u);

    // A larger buffer takes the 512 bytes of one block.
    std::vector<uint8_t> large(4096, 0xA5);
    uint32_t size = 4096;
    EXPECT_TRUE(Bridge().ATA_IdentifyDevice(kHbaSata, large.data(), size));
    EXPECT_EQ(size, 512u);
    ASSERT_EQ(Requests("ATA PASS-THROUGH(16)").size(), 1u);
    EXPECT_EQ(Requests("ATA PASS-THROUGH(16)")[0].transferLength, 512u);
    EXPECT_EQ(large[512], 0xA5);
}

TEST_F(InformationCommands, ReadLogExtChecksItsBlocksBeforeTheLockAndTheBuilderItsCount)
{
    struct Case {
        bool buffer;
        uint32_t size;
        bool nullLine;
        bool sizeLine;
    };
    // Sizes of 500, 0 and 1000 are all rejected with the same line, since none of them is a
    // positive multiple of 512. The last case, a null buffer with 700, produces both lines.
    const Case cases[] = {
        {false, 512, true, false},
        {true, 500, false, true},
        {true, 0, false, true},
        {true, 1000, false, true},
        {false, 700, true, true},
    };
    const std::string head = R"(^\d{4}:.*:hal::StorageApiVelk::ATA_ReadLogExt )";
    std::vector<uint8_t> buffer(1024);
    for (const Case& c : cases) {
        commandLog_.clear();
        uint32_t size = c.size;
        // The call runs while the bridge's lock is held elsewhere, yet it still logs its
        // rejection. So these checks come before the lock is taken.
        const bool answered = bridgetest::WhileLockedElsewhere(Bridge(), [&] {
            return Bridge().ATA_ReadLogExt(kHbaSata, 0x30, 0, c.buffer ? buffer.data() : nullptr, size);
        });
        EXPECT_FALSE(answered);
        const std::string log = commandLog_.text();
        EXPECT_EQ(Matching(log, head + "buffer address of 0 is not supported$").size(), c.nullLine ? 1u : 0u) << log;
        EXPECT_EQ(Matching(log, head + R"(size \()" + std::to_string(c.size) +
                                    R"(\) is not an integral number of 512-byte blocks$)")
                      .size(),
                  c.sizeLine ? 1u : 0u)
            << log;
    }
    // 256 blocks pass the bridge's own checks; the CDB cannot carry them.
    std::vector<uint8_t> large(512 * 256);
    // 256 blocks, 131072 bytes, pass the size checks. The CDB builder then throws
    // InvalidCDBParametersException, and nothing is sent.
    uint32_t size = 512 * 256;
    EXPECT_THROW(Bridge().ATA_ReadLogExt(kHbaSata, 0x30, 0, large.data(), size),
                 hal::CDBInterface::InvalidCDBParametersException);
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
}

TEST_F(InformationCommands, SmartReadLogChecksItsPagesBeforeTheLock)
{
    struct Case {
        bool buffer;
        uint32_t size;
        uint8_t lastPage;
        const char* line;  // the one line after the function's name, or none
    };
    // Pages 0 to 1 need 2 blocks, 1024 bytes, so 512 is too small; pages 0 to 2 need 1536, more
    // than 1024. A null buffer is reported alone, even where the pages would not fit.
    const Case cases[] = {
        {true, 512, 1, R"(size \(512\) is not large enough for pages 0 to 1$)"},
        {true, 1024, 2, R"(size \(1024\) is not large enough for pages 0 to 2$)"},
        {false, 512, 0, "buffer address of 0 is not supported$"},
        {true, 1000, 0, R"(size \(1000\) is not an integral number of 512-byte blocks$)"},
        {false, 512, 1, "buffer address of 0 is not supported$"},
    };
    std::vector<uint8_t> buffer(1024);
    // Unlike the earlier patterns, this one also expects the thread prefix at the start of the
    // line.
    const std::string head = "^" + bridgetest::ThreadPrefix() + R"(\d{4}:.*:hal::StorageApiVelk::ATA_SMARTReadLog )";
    for (const Case& c : cases) {
        commandLog_.clear();
        uint32_t size = c.size;
        const bool answered = bridgetest::WhileLockedElsewhere(Bridge(), [&] {
            return Bridge().ATA_SMARTReadLog(kHbaSata, 0, c.lastPage, c.buffer ? buffer.data() : nullptr, size);
        });
        EXPECT_FALSE(answered);
        const std::vector<std::string> lines = Lines(commandLog_.text());
        // Each rejection writes exactly one line, and no other line appears.
        ASSERT_EQ(lines.size(), 1u) << commandLog_.text();
        EXPECT_TRUE(std::regex_search(lines[0], std::regex(head + c.line))) << lines[0];
    }
    // A null buffer with a bad size names both, never the pages.
    commandLog_.clear();
    // A null buffer with size 100 yields two lines, one of them about the size. Pages 0 to 5 are
    // never named.
    uint32_t size = 100;
    EXPECT_FALSE(Bridge().ATA_SMARTReadLog(kHbaSata, 0, 5, nullptr, size));
    const std::string log = commandLog_.text();
    EXPECT_EQ(Lines(log).size(), 2u) << log;
    EXPECT_EQ(Matching(log, head + R"(size \(100\) is not an integral number of 512-byte blocks$)").size(), 1u) << log;
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
}

// ctrl0 reporting a 2048-byte identify block, loaded before the bridge
// learns the controller's reply sizes.
class LongIdentify : public bridgetest::BridgeMachine {
protected:
    void SetUp() override
    {
        std::string error;
        // The changed description must be written before Load, so the bridge learns the 2048-byte
        // identify size while it enumerates.
        ASSERT_TRUE(describedtest::LoadSampleWithKeys({{"identifySize", "2048"}}, description_, &error)) << error;
        Load(description_.string());
        plat::test::requestLog().clear();
    }
    void TearDown() override
    {
        BridgeMachine::TearDown();
        std::filesystem::remove(description_);
    }

    // The scratch description is deleted again in TearDown.
    std::filesystem::path description_ = describedtest::ScratchDescription("ostrel-bridge-identify");
};

TEST_F(LongIdentify, IdentifyControllerCopiesOnlyWhatTheBufferHolds)
{
    std::vector<uint8_t> buffer(1024);
    EXPECT_TRUE(Bridge().BMIC_IdentifyController(bridgetest::kCtrl0, buffer.data()));
    const std::vector<sim::RequestRecord> sent = Requests("BMIC READ 0x11");
    ASSERT_EQ(sent.size(), 1u);
    // The request moves the whole 2048-byte block into the 1024-byte buffer's place, yet only the
    // head the device recorded is compared.
    EXPECT_EQ(sent[0].transferLength, 2048u) << "the reply the library learned";
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + sent[0].dataIn.head.size()), sent[0].dataIn.head);
}

}  // namespace
