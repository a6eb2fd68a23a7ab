// The command log's lines for the bridge's sends: byte dumps, completion
// lines with their status words, and the sense data as 32-bit words.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "transport_machine.h"
#include "velk/commands/SCSIRequest.h"
#include "velk/system/ATARequest.h"

namespace {

using Interface::SysMod::Command::ATARequest;
using Interface::SysMod::Command::SCSIRequest;

class TransportLog : public transporttest::TransportMachine {};

TEST_F(TransportLog, ASixteenByteCdbIsDumpedWithItsIndexRange)
{
    const uint8_t cdb[16] = {0x85, 0x08, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0xEC, 0xAB};
    Probe().logBytes("CDB", cdb, sizeof cdb);
    EXPECT_EQ(commandLog_.text(), Head() + "CDB[00:15] 85 08 0E 00 00 00 01 00 00 00 00 00 00 40 EC AB \n");
}

TEST_F(TransportLog, SenseDataIsPrintedUpToItsLastNonZeroWord)
{
    struct Case {
        const char* what;
        std::array<uint8_t, 32> sense;
        uint32_t length;
        std::string lines;
    };
    std::array<uint8_t, 32> fourteen{};
    for (int i = 0; i < 14; ++i) fourteen[i] = static_cast<uint8_t>(0x70 + i);
    std::array<uint8_t, 32> middle{};
    middle[9] = 0x24;
    const Case cases[] = {
        {"bytes 0 to 13", fourteen, 32,
         "    senseData 03:00 ..... 0x73727170\n"
         "    senseData 07:04 ..... 0x77767574\n"
         "    senseData 11:08 ..... 0x7B7A7978\n"
         "    senseData 15:12 ..... 0x00007D7C\n"},
        {"a zero word before the last non-zero one", middle, 32,
         "    senseData 03:00 ..... 0x00000000\n"
         "    senseData 07:04 ..... 0x00000000\n"
         "    senseData 11:08 ..... 0x00002400\n"},
        {"a length cut to whole words", fourteen, 7, "    senseData 03:00 ..... 0x73727170\n"},
        {"all zero", {}, 32, ""},
        {"shorter than a word", fourteen, 3, ""},
    };
    for (const Case& c : cases) {
        commandLog_.clear();
        Probe().logSenseData(c.sense.data(), c.length);
        EXPECT_EQ(commandLog_.text(), c.lines) << c.what;
    }
    commandLog_.clear();
    Probe().logSenseData(nullptr, 32);
    EXPECT_EQ(commandLog_.text(), "");
}

TEST_F(TransportLog, ThePreviousTaskFileIsDumpedOnlyWhenItHoldsAByte)
{
    ATARequest request{};
    request.currentTaskFile = {0x00, 0x01, 0x30, 0x00, 0x00, 0x40, 0x2F, 0x00};
    Probe().logTaskFiles(request);
    EXPECT_EQ(commandLog_.text(), Head() + "CurrentTaskFile[00:07] 00 01 30 00 00 40 2F 00 \n");

    commandLog_.clear();
    request.previousTaskFile.bCount = 0x02;
    Probe().logTaskFiles(request);
    EXPECT_EQ(commandLog_.text(), Head() + "PreviousTaskFile[00:07] 00 02 00 00 00 00 00 00 \n" + Head() +
                                      "CurrentTaskFile[00:07] 00 01 30 00 00 40 2F 00 \n");
}

// An operation that reported success over sense data showing the drive's
// error: the request failed, and the star marks the disagreement.
TEST_F(TransportLog, AVerdictTheJudgementOverrulesIsStarred)
{
    std::array<uint8_t, 32> sense{};
    sense[0] = 0x72;
    sense[7] = 0x0E;
    sense[8] = 0x09;
    sense[9] = 0x0C;
    sense[21] = 0x51;
    SCSIRequest request{};
    request.pSense = sense.data();
    request.u32SenseLength = 32;
    const bool result = transporttest::TransportProbe::scsiRequestSucceeded(true, request);
    EXPECT_FALSE(result);
    Probe().logRequestStatus(true, result, request, "ATA Read Log Ext");
    EXPECT_EQ(commandLog_.text(), Head() + "ATA Read Log Ext request failed *\n"
                                           "    i32LowLevelStatus ... 0x00000000\n"
                                           "    wCommandStatus ...... 0x00000000\n"
                                           "    bScsiStatus ......... 0x00000000\n"
                                           "    senseData 03:00 ..... 0x00000072\n"
                                           "    senseData 07:04 ..... 0x0E000000\n"
                                           "    senseData 11:08 ..... 0x00000C09\n"
                                           "    senseData 15:12 ..... 0x00000000\n"
                                           "    senseData 19:16 ..... 0x00000000\n"
                                           "    senseData 23:20 ..... 0x00005100\n");

    commandLog_.clear();
    Probe().logRequestStatus(true, true, request, "SCSI Inquiry");
    EXPECT_EQ(commandLog_.text(), Head() + "SCSI Inquiry request succeeded  \n");
}

TEST_F(TransportLog, AnAtaFailureListsOnlyItsNonZeroStatusWords)
{
    std::array<uint8_t, 32> registers{};
    registers[0] = 0x04;
    registers[6] = 0x51;
    ATARequest request{};
    request.pSense = registers.data();
    request.u32SenseLength = 32;
    Probe().logAtaStatus(true, false, request, "ATA Download Microcode");
    EXPECT_EQ(commandLog_.text(), Head() + "ATA Download Microcode command failed *\n"
                                           "    senseData 03:00 ..... 0x00000004\n"
                                           "    senseData 07:04 ..... 0x00510000\n");

    commandLog_.clear();
    request.i32LowLevelStatus = 31;
    request.wCommandStatus = 0x0102;
    request.bScsiStatus = 0x02;
    Probe().logAtaStatus(false, false, request, "ATA Device Reset");
    EXPECT_EQ(commandLog_.text(), Head() + "ATA Device Reset command failed  \n"
                                           "    i32LowLevelStatus ... 0x0000001F\n"
                                           "    wCommandStatus ......     0x0102\n"
                                           "    bScsiStatus .........       0x02\n"
                                           "    senseData 03:00 ..... 0x00000004\n"
                                           "    senseData 07:04 ..... 0x00510000\n");
}

TEST_F(TransportLog, NothingIsWrittenWhileTheCommandLogIsUnset)
{
    Ostrel::engineeringLogPrinter = nullptr;
    const uint8_t cdb[6] = {0x12, 0, 0, 0, 0x5F, 0};
    const uint8_t sense[8] = {0x70, 0, 0x05};
    ATARequest ata{};
    ata.currentTaskFile.bCommand = 0xEC;
    SCSIRequest request{};
    Probe().logBytes("CDB", cdb, sizeof cdb);
    Probe().logSenseData(sense, sizeof sense);
    Probe().logTaskFiles(ata);
    Probe().logRequestStatus(true, false, request, "SCSI Inquiry");
    Probe().logAtaStatus(true, false, ata, "ATA Identify Device");
    EXPECT_EQ(commandLog_.text(), "");
}

}  // namespace
