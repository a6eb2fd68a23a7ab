// The bridge's ATA DOWNLOAD MICROCODE on SATA drives behind the array
// controller and the CSMI adapter and on an ATA disk that takes ATA commands
// directly: the segments and the activation each subcommand sends, the beats,
// the revision the drive reports afterwards and after ATA DEVICE RESET, the
// fall-back to one-block segments when the drive asks for more data, and the
// image checks made before anything is sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download_machine.h"

namespace {

using namespace downloadtest;

struct SubcommandCase {
    const char* name;
    uint8_t mode;
    bool immediate;
    std::vector<Request> sent;  // offsets and lengths in blocks
    bool activated;
};

const SubcommandCase kSubcommandCases[] = {
    {"Segmented", 0x03, true, {{3, 0, 64}, {3, 64, 64}}, true},
    {"WholeImage", 0x07, true, {{7, 0, 128}}, true},
    {"DeferredThenActivated", 0x0E, true, {{14, 0, 64}, {14, 64, 64}, {15, 0, 0}}, true},
    {"DeferredLeftWaiting", 0x0E, false, {{14, 0, 64}, {14, 64, 64}}, false},
};

class MicrocodeDownload : public DownloadMachine,
                          public ::testing::WithParamInterface<std::tuple<Drive, SubcommandCase>> {
};

TEST_P(MicrocodeDownload, SendsTheSubcommandsSegmentsAndTheDriveRunsWhatTheyActivate)
{
    const auto& [drive, c] = GetParam();
    const std::string before = AtaRevision(drive.id);
    ASSERT_NE(before, kAtaRevision);
    plat::test::requestLog().clear();

    BeatLog beats;
    EXPECT_TRUE(Bridge().ATA_DownloadMicrocode(drive.id, kAtaImage.data(), static_cast<uint32_t>(kAtaImage.size()),
                                               c.mode, c.immediate, beats));
    EXPECT_EQ(Requests(), c.sent);
    EXPECT_EQ(beats.sentAtBeat, BeatsAround(c.sent));
    EXPECT_EQ(AtaRevision(drive.id), c.activated ? kAtaRevision : before);
}

INSTANTIATE_TEST_SUITE_P(AtaDrives, MicrocodeDownload,
                         ::testing::Combine(::testing::ValuesIn(kAtaDrives), ::testing::ValuesIn(kSubcommandCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class DeviceReset : public DownloadMachine, public ::testing::WithParamInterface<Drive> {
};

// ATA DEVICE RESET reaches the drive, which comes back running the microcode
// a download left waiting.
TEST_P(DeviceReset, BringsADeferredDownloadIntoService)
{
    const std::string before = AtaRevision(GetParam().id);
    BeatLog beats;
    ASSERT_TRUE(Bridge().ATA_DownloadMicrocode(GetParam().id, kAtaImage.data(),
                                               static_cast<uint32_t>(kAtaImage.size()), 0x0E, false, beats));
    ASSERT_EQ(AtaRevision(GetParam().id), before);
    plat::test::requestLog().clear();

    const bool answer = Bridge().ATA_DeviceReset(GetParam().id);
    const bool direct = GetParam().id == std::string(kDirectAta);
    // The one request: the task file of DEVICE RESET, or ATA PASS-THROUGH(16)
    // carrying it, without data.
    const std::vector<uint8_t> sent =
        direct ? std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x08, 0}
               : std::vector<uint8_t>{0x85, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0};
    const std::vector<sim::RequestRecord> records = plat::test::requestLog().entries();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].cdb, sent);
    EXPECT_EQ(records[0].dataOut.length, 0u);
    EXPECT_EQ(AtaRevision(GetParam().id), kAtaRevision);
    if (!direct) {
        // The direct route's verdict on the signature a reset returns
        // (error register 01h) is settled apart.
        EXPECT_TRUE(answer);
    }
}

INSTANTIATE_TEST_SUITE_P(AtaDrives, DeviceReset, ::testing::ValuesIn(kAtaDrives),
                         DriveName);

using MicrocodeCommand = DownloadMachine;

// The whole image in single blocks, in that subcommand.
std::vector<Request> SingleBlocks(unsigned mode)
{
    std::vector<Request> blocks;
    for (uint32_t block = 0; block < 128; ++block) blocks.push_back({mode, block, 1});
    return blocks;
}

// The ATA disk on the generic adapter takes the segments as ATA requests; a
// segment it answers with DRQ still set makes the bridge send the whole image
// again in 512-byte segments, once.
TEST_F(MicrocodeCommand, ADriveAskingForMoreDataGetsTheImageInSingleBlocks)
{
    Fail("ata0", "DOWNLOAD MICROCODE", sim::FaultAction::Kind::DataRequest, 1);
    BeatLog beats;
    EXPECT_TRUE(Bridge().ATA_DownloadMicrocode(kDirectAta, kAtaImage.data(), static_cast<uint32_t>(kAtaImage.size()),
                                               0x03, true, beats));
    EXPECT_EQ(Requests(), (std::vector<Request>{{3, 0, 64}} + SingleBlocks(3)));
    EXPECT_EQ(beats.sentAtBeat.size(), 3u + 130u);
    EXPECT_EQ(AtaRevision(kDirectAta), kAtaRevision);
}

TEST_F(MicrocodeCommand, TheSingleBlockFallBackHappensOnceAndOnlyForSegmentedSubcommands)
{
    struct Case {
        uint8_t mode;
        unsigned failing;  // the DOWNLOAD MICROCODE answered with DRQ, 0 for every one
        bool answer;
        std::vector<Request> sent;
    };
    const Case cases[] = {
        {0x03, 0, false, {{3, 0, 64}, {3, 0, 1}}},
        {0x07, 1, false, {{7, 0, 128}}},
        {0x0E, 2, true, std::vector<Request>{{14, 0, 64}, {14, 64, 64}} + SingleBlocks(14) + std::vector<Request>{{15, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        plat::test::faults().clear();
        Fail("ata0", "DOWNLOAD MICROCODE", sim::FaultAction::Kind::DataRequest, c.failing);
        plat::test::requestLog().clear();
        BeatLog beats;
        EXPECT_EQ(Bridge().ATA_DownloadMicrocode(kDirectAta, kAtaImage.data(),
                                                 static_cast<uint32_t>(kAtaImage.size()), c.mode, true, beats),
                  c.answer);
        EXPECT_EQ(Requests(), c.sent);
    }
}

// An activation that fails after an immediate download is not forgiven
// here; a failed segment ends the download.
TEST_F(MicrocodeCommand, AFailedSegmentOrActivationAnswersFalse)
{
    struct Case {
        uint8_t mode;
        unsigned failing;
        std::vector<Request> sent;
    };
    const Case cases[] = {
        {0x03, 1, {{3, 0, 64}}},
        {0x0E, 3, {{14, 0, 64}, {14, 64, 64}, {15, 0, 0}}},
    };
    for (const Drive& drive : kAtaDrives) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << drive.name << " mode " << int(c.mode));
            plat::test::faults().clear();
            sim::Fault fault;
            fault.match.target = drive.name;
            // The ATA disk's requests are known by their ATA command, the
            // others' by their SCSI command block.
            const bool direct = drive.id == std::string(kDirectAta);
            fault.match.opcode = direct ? 0x92 : 0x85;
            fault.match.nth = c.failing;
            fault.action.kind = direct ? sim::FaultAction::Kind::SystemError : sim::FaultAction::Kind::CheckCondition;
            fault.action.error = 1117;  // ERROR_IO_DEVICE
            fault.action.sense.key = 0x05;  // ILLEGAL REQUEST, INVALID FIELD IN CDB: not sent again
            fault.action.sense.asc = 0x24;
            plat::test::faults().add(fault);
            plat::test::requestLog().clear();
            commandLog_.clear();
            BeatLog beats;
            EXPECT_FALSE(Bridge().ATA_DownloadMicrocode(
                drive.id, kAtaImage.data(), static_cast<uint32_t>(kAtaImage.size()), c.mode, true, beats));
            EXPECT_EQ(Requests(), c.sent);
            EXPECT_EQ(commandLog_.text().find("Ignoring failure"), std::string::npos);
        }
    }
}

// The image must be given and be whole 512-byte blocks; the refusals are
// logged with the check's place and nothing is sent.
TEST_F(MicrocodeCommand, AnImageThatIsNoWholeBlocksIsRefusedBeforeSending)
{
    const std::string function = ":hal::StorageApiVelk::ATA_DownloadMicrocode ";
    const std::string noAddress = function + "buffer address of 0 is not supported\n";
    struct Case {
        const uint8_t* image;
        uint32_t size;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {nullptr, 512, {noAddress}},
        {kAtaImage.data(), 1000, {function + "size (1000) is not an integral number of 512-byte blocks\n"}},
        {kAtaImage.data(), 0, {function + "size (0) is not an integral number of 512-byte blocks\n"}},
        {nullptr, 100, {noAddress, function + "size (100) is not an integral number of 512-byte blocks\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        commandLog_.clear();
        BeatLog beats;
        EXPECT_FALSE(Bridge().ATA_DownloadMicrocode(kDirectAta, c.image, c.size, 0x03, true, beats));
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            at = commandLog_.text().find(line, at);
            EXPECT_NE(at, std::string::npos) << line;
        }
        EXPECT_TRUE(beats.sentAtBeat.empty());
    }
    EXPECT_TRUE(plat::test::requestLog().entries().empty());
}

}  // namespace
