// The bridge's WRITE BUFFER download on SAS drives behind the array
// controller, the CSMI adapter and a generic adapter: the segments and the
// activation each mode sends, the progress beats around them, the revision
// the drive reports afterwards, the forgiven failures of an immediate
// update, and what the command builder refuses.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "download_machine.h"
#include "os_common/hal/command/cdbInterface.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

using namespace downloadtest;

struct ModeCase {
    const char* name;
    uint8_t mode;
    bool immediate;
    std::vector<Request> sent;
    bool activated;  // the drive reports the image's revision afterwards
};

const std::vector<Request> kSegments7 = {{7, 0, 32768}, {7, 32768, 32768}, {7, 65536, 4464}};
const std::vector<Request> kSegments14 = {{14, 0, 32768}, {14, 32768, 32768}, {14, 65536, 4464}};

const ModeCase kModeCases[] = {
    {"SegmentedSave", 0x07, true, kSegments7, true},
    {"WholeImageInOneCommand", 0x05, true, {{5, 0, 70000}}, true},
    {"DeferredThenActivated", 0x0E, true, kSegments14 + std::vector<Request>{{15, 0, 0}}, true},
    {"DeferredLeftWaiting", 0x0E, false, kSegments14, false},
};

class WriteBufferDownload : public DownloadMachine,
                            public ::testing::WithParamInterface<std::tuple<Drive, ModeCase>> {
};

TEST_P(WriteBufferDownload, SendsTheModesSegmentsAndTheDriveKeepsWhatTheyActivate)
{
    const auto& [drive, c] = GetParam();
    const std::string before = ScsiRevision(drive.id);
    ASSERT_NE(before, kSasRevision);
    plat::test::requestLog().clear();

    BeatLog beats;
    EXPECT_TRUE(Bridge().SCSI_WriteBuffer(drive.id, kSasImage.data(), static_cast<uint32_t>(kSasImage.size()), c.mode,
                                          0, c.immediate, beats));
    EXPECT_EQ(Requests(), c.sent);
    EXPECT_EQ(beats.sentAtBeat, BeatsAround(c.sent));
    EXPECT_EQ(ScsiRevision(drive.id), c.activated ? kSasRevision : before);
    EXPECT_EQ(commandLog_.text().find("Ignoring failure"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(SasDrives, WriteBufferDownload,
                         ::testing::Combine(::testing::ValuesIn(kSasDrives), ::testing::ValuesIn(kModeCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class WriteBufferFailure : public DownloadMachine, public ::testing::WithParamInterface<Drive> {
};

constexpr const char* kForgiven = "Ignoring failure of last (activating) command on immediate update\n";

// An immediate update forgives the failure of its last command, the last
// segment of modes 5 and 7 or the activation: the drive may drop the link
// while it starts the new firmware. Any other failure ends the download.
TEST_P(WriteBufferFailure, OnlyTheLastCommandOfAnImmediateUpdateIsForgiven)
{
    struct Case {
        uint8_t mode;
        bool immediate;
        unsigned failing;  // the WRITE BUFFER that fails, from 1
        std::vector<Request> sent;
        bool answer;
    };
    const Case cases[] = {
        {0x07, true, 3, kSegments7, true},
        {0x07, false, 3, kSegments7, false},
        {0x07, true, 2, {{7, 0, 32768}, {7, 32768, 32768}}, false},
        {0x05, true, 1, {{5, 0, 70000}}, true},
        {0x05, false, 1, {{5, 0, 70000}}, false},
        {0x0E, true, 4, kSegments14 + std::vector<Request>{{15, 0, 0}}, true},
        {0x0E, true, 3, kSegments14, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << (c.immediate ? " immediate" : "")
                                        << ", failing " << c.failing);
        plat::test::faults().clear();
        Fail(GetParam().name, "WRITE BUFFER", sim::FaultAction::Kind::CheckCondition, c.failing);
        plat::test::requestLog().clear();
        commandLog_.clear();
        BeatLog beats;
        EXPECT_EQ(Bridge().SCSI_WriteBuffer(GetParam().id, kSasImage.data(), static_cast<uint32_t>(kSasImage.size()),
                                            c.mode, 0, c.immediate, beats),
                  c.answer);
        EXPECT_EQ(Requests(), c.sent);
        EXPECT_EQ(commandLog_.text().find(kForgiven) != std::string::npos, c.answer);
        EXPECT_EQ(beats.sentAtBeat.back(), c.sent.size());
    }
}

INSTANTIATE_TEST_SUITE_P(SasDrives, WriteBufferFailure, ::testing::ValuesIn(kSasDrives),
                         DriveName);

using WriteBufferCommand = DownloadMachine;

// An empty image in mode 0x0D with the immediate flag sends the activation
// alone; the drive, with nothing to activate, refuses it, and the immediate
// update forgives that as any failed activation.
TEST_F(WriteBufferCommand, AnEmptyDeferredImmediateDownloadOnlyActivates)
{
    BeatLog beats;
    EXPECT_TRUE(Bridge().SCSI_WriteBuffer(kHbaSas, kSasImage.data(), 0, 0x0D, 0, true, beats));
    const std::string log = commandLog_.text();
    EXPECT_NE(log.find("SCSI Write Buffer mode 0xF request failed"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - std::string(kForgiven).size()), kForgiven);
    EXPECT_EQ(Requests(), (std::vector<Request>{{15, 0, 0}}));
    EXPECT_EQ(Sent("WRITE BUFFER"), (std::vector<std::vector<uint8_t>>{{0x3B, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(beats.sentAtBeat, (std::vector<std::size_t>{0, 1}));
}

// An NVMe drive activates a deferred download even without the immediate
// flag: its driver commits the image it took, and the failure of that
// commit is not forgiven.
TEST_F(WriteBufferCommand, AnNvmeDriveCommitsADeferredDownloadAtOnce)
{
    const std::string before = ScsiRevision(kNvme);
    ASSERT_NE(before, "0001");
    Fail("nvme0ns1", "WRITE BUFFER", sim::FaultAction::Kind::CheckCondition, 4);
    plat::test::requestLog().clear();
    BeatLog failing;
    EXPECT_FALSE(Bridge().SCSI_WriteBuffer(kNvme, kSasImage.data(), static_cast<uint32_t>(kSasImage.size()), 0x0E, 0,
                                           false, failing));
    EXPECT_EQ(Requests(), (kSegments14 + std::vector<Request>{{15, 0, 0}}));
    EXPECT_EQ(ScsiRevision(kNvme), before);

    plat::test::faults().clear();
    plat::test::requestLog().clear();
    BeatLog beats;
    EXPECT_TRUE(Bridge().SCSI_WriteBuffer(kNvme, kSasImage.data(), static_cast<uint32_t>(kSasImage.size()), 0x0E, 0,
                                          false, beats));
    EXPECT_EQ(Requests(), (kSegments14 + std::vector<Request>{{15, 0, 0}}));
    EXPECT_EQ(beats.sentAtBeat, BeatsAround(Requests()));
    EXPECT_EQ(ScsiRevision(kNvme), "0001");
    EXPECT_EQ(commandLog_.text().find("Ignoring failure"), std::string::npos);
}

// The bridge lock is held for the whole download: a query from another
// thread, started while the second segment is slow to answer, gets through
// only once every segment is sent.
struct Query {
    hal::StorageApiVelk* bridge;
    bool exists = false;
    std::size_t sentBefore = 0;
};

DWORD RunQuery(LPVOID parameter)
{
    auto* query = static_cast<Query*>(parameter);
    query->exists = query->bridge->deviceExists(kHbaSas);
    query->sentBefore = Requests().size();
    return 0;
}

TEST_F(WriteBufferCommand, AnotherThreadWaitsForTheWholeDownload)
{
    sim::Fault slow;
    slow.match.target = "hba0disk0";
    slow.match.command = "WRITE BUFFER";
    slow.match.nth = 2;
    slow.action.kind = sim::FaultAction::Kind::Delay;
    slow.action.milliseconds = 5000;
    plat::test::faults().add(slow);

    Query query{&Bridge()};
    HANDLE thread = nullptr;
    BeatLog beats;
    beats.onBeat = [&](std::size_t beat) {
        if (beat == 2) thread = CreateThread(nullptr, 0, RunQuery, &query, 0, nullptr);  // after the first segment
    };
    EXPECT_TRUE(Bridge().SCSI_WriteBuffer(kHbaSas, kSasImage.data(), static_cast<uint32_t>(kSasImage.size()), 0x07, 0,
                                          false, beats));
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_TRUE(query.exists);
    EXPECT_EQ(query.sentBefore, kSegments7.size());
}

// Parameters the command builders refuse leave the call with their
// exception before anything is sent, and the bridge lock with it. The image
// is never read then, so its size alone can be out of range.
TEST_F(WriteBufferCommand, ParametersTheBuildersRefuseThrowBeforeSending)
{
    const uint8_t* image = kSasImage.data();
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"unknown WRITE BUFFER mode", [&] { Bridge().SCSI_WriteBuffer(kCtrl0Sas, image, 4096, 0x0B, 0, false); }},
        {"mode 5 past 24 bits", [&] { Bridge().SCSI_WriteBuffer(kHbaSas, image, 1u << 24, 0x05, 0, true); }},
        {"mode 7 with mode-specific bits", [&] { Bridge().SCSI_WriteBuffer(kHbaSas, image, 4096, 0x07, 1, true); }},
        {"unknown DOWNLOAD MICROCODE subcommand",
         [&] {
             BeatLog beats;
             Bridge().ATA_DownloadMicrocode(kCtrl0Sata, image, 4096, 0x05, true, beats);
         }},
        {"mode 7 past 16-bit block counts",
         [&] {
             BeatLog beats;
             Bridge().ATA_DownloadMicrocode(kDirectAta, image, 512u << 16, 0x07, true, beats);
         }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_THROW(call(), hal::CDBInterface::InvalidCDBParametersException);
    }
    EXPECT_TRUE(Requests().empty());
    std::thread other([&] { EXPECT_TRUE(Bridge().deviceExists(kCtrl0Sas)); });
    other.join();
}

// A drive the tree does not hold gets nothing sent, from any command here.
TEST_F(WriteBufferCommand, AnUnknownDriveAnswersFalseAndSendsNothing)
{
    const std::string absent = "NONQJPD:0000000000000000";
    uint8_t bytes[512] = {};
    uint32_t size = sizeof bytes;
    BeatLog beats;
    EXPECT_FALSE(Bridge().SCSI_WriteBuffer(absent, bytes, size, 0x07, 0, true, beats));
    EXPECT_FALSE(Bridge().SCSI_ReadBuffer(absent, 0x02, bytes, size));
    EXPECT_FALSE(Bridge().ATA_DownloadMicrocode(absent, bytes, size, 0x03, true, beats));
    EXPECT_FALSE(Bridge().ATA_DeviceReset(absent));
    EXPECT_TRUE(plat::test::requestLog().entries().empty());
    EXPECT_TRUE(beats.sentAtBeat.empty());
}

}  // namespace
