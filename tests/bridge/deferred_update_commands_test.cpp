// The bridge's deferred-update commands against ctrl0's deferred-update
// engine: a script written in 32768-byte chunks (their selectors, padding,
// labels and progress beats), read back, marked and sensed; the argument
// checks before the lock; and a flash script built by the flash engine that
// the machine's reboot plays against the drive.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "bridge_machine.h"
#include "bridge_request_records.h"
#include "controller/described_controller.h"
#include "os_common/flash/pyrel/SCPyrel.h"
#include "os_common/generic/HexDump.h"
#include "os_common/hal/deviceBase.h"
#include "os_common/image/ImageInterface.h"
#include "os_common/threads/HeartbeatInterface.h"
#include "os_common/xml/file/ComponentXmlHandler.h"
#include "platform/deferred_update_script.h"
#include "sim/faults.h"
#include "support/storage_api_double.h"

namespace {

using bridgetest::Lines;
using bridgetest::Requests;

constexpr const char* kWriteChunk = "BMIC WRITE 0x36";
constexpr const char* kSetStatus = "BMIC WRITE 0x37";
constexpr const char* kReadBack = "BMIC READ 0x26";
constexpr const char* kSenseStatus = "BMIC READ 0x27";
constexpr uint32_t kChunk = 32768;
constexpr uint32_t kPending = 2;

// Counts the beats it is given.
class CountingHeartbeat : public HeartbeatInterface {
public:
    uint64_t beat(double, const std::string&, uint32_t) override { return ++beats; }
    uint64_t beat(double) override { return ++beats; }
    uint64_t beat(const std::string&, uint64_t) override { return ++beats; }
    uint64_t beat() override { return ++beats; }
    void resetBeats() override { beats = 0; }
    uint64_t beatCount() override { return beats; }
    double timeout() override { return 0.0; }
    std::string statusText() override { return {}; }

    uint64_t beats = 0;
};

// A script the engine takes, of exactly `size` bytes (244 at least): one
// instruction and a data area it does not read.
std::vector<uint8_t> ScriptOfSize(uint32_t size, uint8_t seed = 7)
{
    scripttest::Script script;
    script.scsi(scripttest::kTestUnitReady);
    script.data = scripttest::pattern(size - 244, seed);
    return script.bytes();
}

// Lines of the command log that name the calling thread and the function.
std::vector<std::string> CheckLines(const std::string& log, const std::string& function, const std::string& reason)
{
    std::vector<std::string> found;
    const std::regex wanted("^" + bridgetest::ThreadPrefix() + R"(\d{4}:.*:hal::StorageApiVelk::)" + function + " " +
                            reason + "$");
    for (const std::string& line : Lines(log)) {
        if (std::regex_search(line, wanted)) found.push_back(line);
    }
    return found;
}

// The example machine after the bridge's re-enumeration, its request log
// cleared.
class DeferredUpdateCommands : public bridgetest::BridgeMachine {
protected:
    void SetUp() override
    {
        BridgeMachine::SetUp();
        plat::test::requestLog().clear();
    }

    // Writes the script to ctrl0's drive 0.
    bool Write(const std::vector<uint8_t>& script, HeartbeatInterface& heartbeat)
    {
        return Bridge().BMIC_WriteDeferredUpdate(bridgetest::kCtrl0Bay0, script.data(),
                                                 static_cast<int32_t>(script.size()), heartbeat);
    }
};

// The example machine with ctrl0, supporting 512 drives, holding two SAS
// disks and no volumes: number 0, which takes `image_` as revision B200 by
// WRITE BUFFER, and number 300. (Loaded first: a controller keeps the sizes
// it learned of its replies across re-enumerations.)
class FlashableDisks : public bridgetest::BridgeMachine {
protected:
    void SetUp() override
    {
        std::ofstream(description_.parent_path() / imageFile_, std::ios::binary)
            .write(reinterpret_cast<const char*>(image_.data()), static_cast<std::streamsize>(image_.size()));
        const std::string disks =
            R"([{"name":"ctrl0disk0","number":0,"kind":"scsiDisk",)"
            R"("identity":{"vendor":"SIMVEND","product":"SIMSAS 1200","revision":"A100","serial":"RAIDDISK0","naa":"5000C50000AB0000"},)"
            R"("firmwareImages":[{"file":")" + imageFile_ + R"(","revision":"B200"}]},)"
            R"({"name":"ctrl0disk300","number":300,"kind":"scsiDisk",)"
            R"("identity":{"vendor":"SIMVEND","product":"SIMSAS 1200","revision":"A100","serial":"RAIDDISK300","naa":"5000C50000AB012C"}}])";
        std::string error;
        ASSERT_TRUE(describedtest::LoadSampleWithKeys(
            {{"boxes", "[]"}, {"maxPhysicalDrives", "512"}, {"physical", disks}, {"logical", "[]"}}, description_,
            &error))
            << error;
        Load(description_.string());
        plat::test::requestLog().clear();
    }
    void TearDown() override
    {
        BridgeMachine::TearDown();
        std::filesystem::remove(description_);
        std::filesystem::remove(description_.parent_path() / imageFile_);
    }

    const std::vector<uint8_t> image_ = scripttest::pattern(3 * kChunk + 4000, 11);
    std::filesystem::path description_ = describedtest::ScratchDescription("ostrel-bridge-deferred");
    std::string imageFile_ = "ostrel-bridge-deferred-image_" + std::to_string(::getpid()) + ".bin";
};

TEST_F(DeferredUpdateCommands, AScriptGoesInWholeChunksPaddedTo512Bytes)
{
    struct Case {
        uint32_t size;
        std::vector<std::string> sizes;  // of each chunk's label
    };
    const Case cases[] = {
        {300, {"0x200"}},
        {kChunk, {"0x8000"}},
        {kChunk + 1, {"0x8000", "0x200"}},
        {3 * kChunk + 1000, {"0x8000", "0x8000", "0x8000", "0x400"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        plat::test::requestLog().clear();
        commandLog_.clear();
        const std::vector<uint8_t> script = ScriptOfSize(c.size);
        CountingHeartbeat heartbeat;
        EXPECT_TRUE(Write(script, heartbeat));
        const std::vector<sim::RequestRecord> sent = Requests(kWriteChunk);
        const auto count = static_cast<uint32_t>(c.sizes.size());
        ASSERT_EQ(sent.size(), count);
        // One beat before the first chunk and one after each.
        EXPECT_EQ(heartbeat.beats, count + 1);
        for (uint32_t n = 1; n <= count; ++n) {
            const sim::RequestRecord& chunk = sent[n - 1];
            EXPECT_EQ(chunk.target, "ctrl0/CISS:0000000000000000");
            EXPECT_EQ(chunk.drive, 0);
            EXPECT_EQ(chunk.cdb[3], count) << "chunk count";
            EXPECT_EQ(chunk.cdb[4], n) << "chunk number";
            EXPECT_EQ(chunk.dataOut.length, kChunk) << "every chunk is sent whole";
            const uint32_t start = (n - 1) * kChunk;
            const uint32_t copied = std::min(c.size - start, kChunk);
            std::vector<uint8_t> expected(kChunk, 0);
            std::copy_n(script.begin() + start, copied, expected.begin());
            expected.resize(chunk.dataOut.head.size());
            EXPECT_EQ(chunk.dataOut.head, expected) << "chunk " << n;
            EXPECT_NE(commandLog_.text().find("Sending Write Deferred Update (disk 0, chunk " + std::to_string(n) +
                                              " of " + std::to_string(count) + ", size " + c.sizes[n - 1] +
                                              ") command to device AC:2993686580\n"),
                      std::string::npos)
                << commandLog_.text();
        }
        // The engine keeps the script it assembled.
        uint8_t* back = nullptr;
        uint32_t backSize = 0;
        ASSERT_TRUE(Bridge().BMIC_ReadDeferredUpdate(bridgetest::kCtrl0Bay0, &back, &backSize));
        const std::unique_ptr<uint8_t[]> owned(back);
        ASSERT_GE(backSize, std::min(c.size, backSize));
        EXPECT_EQ(std::vector<uint8_t>(back, back + std::min(c.size, backSize)),
                  std::vector<uint8_t>(script.begin(), script.begin() + std::min(c.size, backSize)));
    }
}

// The second chunk of a 32769-byte script carries its last byte and 511
// zeros, then zeros to the chunk's end.
TEST_F(DeferredUpdateCommands, TheLastChunkCarriesTheRestOfTheScriptThenZeros)
{
    const std::vector<uint8_t> script = ScriptOfSize(kChunk + 1, 0x5A);
    CountingHeartbeat heartbeat;
    ASSERT_TRUE(Write(script, heartbeat));
    const std::vector<sim::RequestRecord> sent = Requests(kWriteChunk);
    ASSERT_EQ(sent.size(), 2u);
    const sim::Payload& last = sent[1].dataOut;
    EXPECT_EQ(last.length, kChunk);
    ASSERT_EQ(last.head.size(), 512u);
    EXPECT_EQ(last.head[0], script[kChunk]);
    EXPECT_EQ(std::vector<uint8_t>(last.head.begin() + 1, last.head.end()), std::vector<uint8_t>(511, 0));
    std::vector<uint8_t> whole(kChunk, 0);
    whole[0] = script[kChunk];
    EXPECT_EQ(last.crc32, sim::Payload::of(whole).crc32) << "zeros to the chunk's end";
}

TEST_F(DeferredUpdateCommands, AFailedChunkEndsTheWriteAtOnce)
{
    sim::Fault fault;
    fault.match.target = "ctrl0/CISS:0000000000000000";
    fault.match.command = kWriteChunk;
    fault.match.nth = 2;
    fault.action.kind = sim::FaultAction::Kind::SystemError;
    fault.action.error = 31;
    plat::test::faults().add(fault);
    CountingHeartbeat heartbeat;
    EXPECT_FALSE(Write(ScriptOfSize(3 * kChunk), heartbeat));
    EXPECT_EQ(Requests(kWriteChunk).size(), 2u);
    EXPECT_EQ(heartbeat.beats, 2u) << "the first beat and the first chunk's";
    EXPECT_NE(commandLog_.text().find("Write Deferred Update (disk 0, chunk 2 of 3, size 0x8000) command failed"),
              std::string::npos)
        << commandLog_.text();
}

// Bad pointers and sizes are refused before the bridge lock, with a line
// that names the calling thread, the check and the function.
TEST_F(DeferredUpdateCommands, ArgumentsAreCheckedBeforeTheLock)
{
    const std::vector<uint8_t> script = ScriptOfSize(300);
    const std::vector<uint8_t> oversized = ScriptOfSize(255 * kChunk + 1);
    uint8_t* back = nullptr;
    uint32_t backSize = 0;
    CountingHeartbeat heartbeat;
    struct Case {
        const char* function;
        const char* reason;
        std::function<bool()> call;
    };
    const Case cases[] = {
        {"BMIC_WriteDeferredUpdate", "buffer == 0",
         [&] { return Bridge().BMIC_WriteDeferredUpdate(bridgetest::kCtrl0Bay0, nullptr, 300, heartbeat); }},
        {"BMIC_WriteDeferredUpdate", "size <= 0",
         [&] { return Bridge().BMIC_WriteDeferredUpdate(bridgetest::kCtrl0Bay0, script.data(), 0, heartbeat); }},
        {"BMIC_WriteDeferredUpdate", "size <= 0",
         [&] { return Bridge().BMIC_WriteDeferredUpdate(bridgetest::kCtrl0Bay0, script.data(), -1, heartbeat); }},
        // Chunk count and number each travel in one byte.
        {"BMIC_WriteDeferredUpdate", "size > 255 chunks",
         [&] {
             return Bridge().BMIC_WriteDeferredUpdate(bridgetest::kCtrl0Bay0, oversized.data(),
                                                      static_cast<int32_t>(oversized.size()), heartbeat);
         }},
        {"BMIC_ReadDeferredUpdate", "buffer pointer == 0",
         [&] { return Bridge().BMIC_ReadDeferredUpdate(bridgetest::kCtrl0Bay0, nullptr, &backSize); }},
        {"BMIC_ReadDeferredUpdate", "size pointer == 0",
         [&] { return Bridge().BMIC_ReadDeferredUpdate(bridgetest::kCtrl0Bay0, &back, nullptr); }},
        {"BMIC_SenseDeferredUpdateStatus", "buffer == 0",
         [&] {
             uint32_t size = 156;
             return Bridge().BMIC_SenseDeferredUpdateStatus(bridgetest::kCtrl0Bay0, nullptr, size);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        commandLog_.clear();
        EXPECT_FALSE(bridgetest::WhileLockedElsewhere(Bridge(), c.call));
        EXPECT_EQ(CheckLines(commandLog_.text(), c.function, c.reason).size(), 1u) << commandLog_.text();
        EXPECT_EQ(Lines(commandLog_.text()).size(), 1u) << commandLog_.text();
    }
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
    EXPECT_EQ(heartbeat.beats, 0u);
}

TEST_F(DeferredUpdateCommands, TheLargestScriptGoesIn255Chunks)
{
    CountingHeartbeat heartbeat;
    EXPECT_TRUE(Write(ScriptOfSize(255 * kChunk), heartbeat));
    const std::vector<sim::RequestRecord> sent = Requests(kWriteChunk);
    ASSERT_EQ(sent.size(), 255u);
    EXPECT_EQ(sent.back().cdb[3], 255);
    EXPECT_EQ(sent.back().cdb[4], 255);
    EXPECT_EQ(heartbeat.beats, 256u);
}

TEST_F(DeferredUpdateCommands, ReadBackReturnsTheControllersWholeReply)
{
    const std::vector<uint8_t> script = ScriptOfSize(1000);
    CountingHeartbeat heartbeat;
    ASSERT_TRUE(Write(script, heartbeat));
    commandLog_.clear();
    plat::test::requestLog().clear();
    uint8_t* back = reinterpret_cast<uint8_t*>(&heartbeat);
    uint32_t size = 7;
    ASSERT_TRUE(Bridge().BMIC_ReadDeferredUpdate(bridgetest::kCtrl0Bay0, &back, &size));
    const std::unique_ptr<uint8_t[]> owned(back);
    EXPECT_EQ(size, kChunk);
    std::vector<uint8_t> expected(kChunk, 0);
    std::copy(script.begin(), script.end(), expected.begin());
    EXPECT_EQ(std::vector<uint8_t>(back, back + size), expected);
    const std::vector<sim::RequestRecord> sent = Requests(kReadBack);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].drive, 0);
    EXPECT_EQ(sent[0].transferLength, kChunk);
    const std::string log = commandLog_.text();
    EXPECT_NE(log.find("Sending Read Deferred Update (disk 0) command to device AC:2993686580\n"), std::string::npos)
        << log;
    EXPECT_EQ(CheckLines(log, "BMIC_ReadDeferredUpdate", "returning 32768 bytes").size(), 1u) << log;

    // A drive behind an adapter has no controller to ask: nothing comes back.
    back = reinterpret_cast<uint8_t*>(&heartbeat);
    size = 7;
    EXPECT_FALSE(Bridge().BMIC_ReadDeferredUpdate("NONQJPD:5000C500000000A1", &back, &size));
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(DeferredUpdateCommands, TheStatusIsSetAndSensedByTheDrivesNumber)
{
    CountingHeartbeat heartbeat;
    ASSERT_TRUE(Write(ScriptOfSize(600), heartbeat));
    commandLog_.clear();
    plat::test::requestLog().clear();

    EXPECT_TRUE(Bridge().BMIC_SetDeferredUpdateStatus(bridgetest::kCtrl0Bay0, 0x10203));
    const std::vector<sim::RequestRecord> set = Requests(kSetStatus);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].drive, 0);
    EXPECT_EQ(set[0].dataOut.head, bridgetest::Bytes({0x03, 0x02, 0x01, 0x00}));
    EXPECT_NE(commandLog_.text().find("Sending Set Deferred Update Status (disk 0, status 0x10203) command"),
              std::string::npos)
        << commandLog_.text();

    // A 64-byte buffer takes the first 64 bytes of the 156-byte reply.
    commandLog_.clear();
    std::array<uint8_t, 64> small{};
    uint32_t size = small.size();
    EXPECT_TRUE(Bridge().BMIC_SenseDeferredUpdateStatus(bridgetest::kCtrl0Bay0, small.data(), size));
    EXPECT_EQ(size, 156u);
    const std::vector<sim::RequestRecord> sensed = Requests(kSenseStatus);
    ASSERT_EQ(sensed.size(), 1u);
    EXPECT_EQ(sensed[0].transferLength, 156u);
    ASSERT_EQ(sensed[0].dataIn.head.size(), 156u);
    EXPECT_EQ(std::vector<uint8_t>(small.begin(), small.end()),
              std::vector<uint8_t>(sensed[0].dataIn.head.begin(), sensed[0].dataIn.head.begin() + 64));
    // The status word set above stands in the status record (byte 8).
    EXPECT_EQ(scripttest::le32(sensed[0].dataIn.head, 8), 0x10203u);
    const std::string log = commandLog_.text();
    EXPECT_NE(log.find("Sending Sense Deferred Update Status (disk 0) command to device AC:2993686580\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\n" + hexDump(small.data(), 64) + "\n"), std::string::npos) << log;

    // A failed sense leaves buffer and size as they were.
    sim::Fault fault;
    fault.match.target = "ctrl0/CISS:0000000000000000";
    fault.match.command = kSenseStatus;
    fault.action.kind = sim::FaultAction::Kind::SystemError;
    fault.action.error = 31;
    plat::test::faults().add(fault);
    std::array<uint8_t, 156> untouched{};
    untouched.fill(0xEE);
    size = 156;
    EXPECT_FALSE(Bridge().BMIC_SenseDeferredUpdateStatus(bridgetest::kCtrl0Bay0, untouched.data(), size));
    EXPECT_EQ(size, 156u);
    EXPECT_EQ(untouched[0], 0xEE);
}

// A drive number above 255 goes in two bytes: its low byte at the top of the
// selector, its high byte in the index-high byte.
TEST_F(FlashableDisks, ADriveNumberAbove255AddressesTheDriveInTwoBytes)
{
    const std::string drive = std::string(bridgetest::kCtrl0) + ",PD:300";
    std::array<uint8_t, 2560> identify{};
    ASSERT_TRUE(Bridge().BMIC_IdentifyPhysicalDrive(drive, identify.data()));
    CountingHeartbeat heartbeat;
    const std::vector<uint8_t> script = ScriptOfSize(kChunk + 1);
    ASSERT_TRUE(Bridge().BMIC_WriteDeferredUpdate(drive, script.data(), static_cast<int32_t>(script.size()),
                                                  heartbeat));
    ASSERT_TRUE(Bridge().BMIC_SetDeferredUpdateStatus(drive, 1));
    std::array<uint8_t, 156> status{};
    uint32_t size = status.size();
    ASSERT_TRUE(Bridge().BMIC_SenseDeferredUpdateStatus(drive, status.data(), size));
    uint8_t* back = nullptr;
    uint32_t backSize = 0;
    ASSERT_TRUE(Bridge().BMIC_ReadDeferredUpdate(drive, &back, &backSize));
    const std::unique_ptr<uint8_t[]> owned(back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 64), std::vector<uint8_t>(script.begin(), script.begin() + 64));

    for (const char* command : {"BMIC READ 0x15", kWriteChunk, kSetStatus, kSenseStatus, kReadBack}) {
        SCOPED_TRACE(command);
        const std::vector<sim::RequestRecord> sent = Requests(command);
        ASSERT_FALSE(sent.empty());
        for (const sim::RequestRecord& record : sent) {
            EXPECT_EQ(record.drive, 300);
        }
    }
    // The selector's top byte travels in CDB byte 2, the index-high byte in 9.
    const sim::RequestRecord identifyRequest = Requests("BMIC READ 0x15").front();
    EXPECT_EQ(identifyRequest.cdb[2], 0x2C);
    EXPECT_EQ(identifyRequest.cdb[3], 0x00);
    EXPECT_EQ(identifyRequest.cdb[4], 0x00);
    EXPECT_EQ(identifyRequest.cdb[9], 0x01);
    const std::vector<sim::RequestRecord> chunks = Requests(kWriteChunk);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].cdb[2], 0x2C);
    EXPECT_EQ(chunks[1].cdb[3], 2);
    EXPECT_EQ(chunks[1].cdb[4], 2);
    EXPECT_EQ(chunks[1].cdb[9], 0x01);
    EXPECT_NE(commandLog_.text().find("Identify Physical Drive (disk 300)"), std::string::npos);
    EXPECT_NE(commandLog_.text().find("Write Deferred Update (disk 300, chunk 2 of 2, size 0x200)"), std::string::npos);
}

// An image held in memory.
class MemoryImage : public ImageInterface {
public:
    explicit MemoryImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint8_t* data() override { return bytes_.data(); }
    uint64_t size() override { return bytes_.size(); }
    uint8_t* apply(ImageOperator&) override { return nullptr; }

private:
    std::vector<uint8_t> bytes_;
};

// The flash engine's script for ctrl0's drive 0 goes to the controller
// through the bridge, is marked pending and sensed, and the machine's reboot
// plays it: the drive then runs the new image.
TEST_F(FlashableDisks, AFlashScriptWrittenAndMarkedPendingFlashesTheDriveAtTheReboot)
{

    // The drive as the flash engine sees it.
    haltest::StorageApiDouble api;
    const std::string id = bridgetest::kCtrl0Bay0;
    api.add(id, "", api.PhysicalDriveAttrNameType);
    api.set(id, api.PhysicalDriveAttrInterface, api.PhysicalDriveAttrInterfaceValueSAS);
    api.set(id, api.PhysicalDriveAttrFirmware, "A100");
    api.set(id, api.PhysicalDriveAttrSPCRev, "6");
    api.set(id, api.PhysicalDriveAttrActivateUcode, "0");
    api.set(id, api.PhysicalDriveAttrTFWDL, "0");
    api.set(id, api.PhysicalDriveAttrModel, "SIMVEND SIMSAS 1200");
    api.set(id, api.PhysicalDriveAttrSerialNumber, "RAIDDISK0");
    hal::DeviceBase drive(id, &api);
    std::ifstream componentFile(testsupport::SourceDir() / "examples" / "package" / "ZK100234.xml");
    const std::string componentText((std::istreambuf_iterator<char>(componentFile)), std::istreambuf_iterator<char>());
    Ostrel::ComponentXmlHandler component;
    component.parse(componentText);
    MemoryImage memory(image_);
    Ostrel::SCPyrel pyrel;
    pyrel.build(drive, component, memory, "B200", 7, false, 4096);

    CountingHeartbeat heartbeat;
    ASSERT_TRUE(Bridge().BMIC_WriteDeferredUpdate(id, pyrel.getBuffer(), static_cast<int32_t>(pyrel.getBufferSize()),
                                                  heartbeat));
    ASSERT_TRUE(Bridge().BMIC_SetDeferredUpdateStatus(id, kPending));
    std::array<uint8_t, 156> status{};
    uint32_t size = status.size();
    ASSERT_TRUE(Bridge().BMIC_SenseDeferredUpdateStatus(id, status.data(), size));
    // The status record's status word, then the request record (at 44) as written.
    EXPECT_EQ(status[8], kPending);
    EXPECT_EQ(std::vector<uint8_t>(status.begin() + 44, status.end()),
              std::vector<uint8_t>(pyrel.getBuffer() + 92, pyrel.getBuffer() + 204));

    std::array<uint8_t, 96> inquiry{};
    uint32_t inquirySize = inquiry.size();
    ASSERT_TRUE(Bridge().SCSI_Inquiry(id, inquiry.data(), inquirySize));
    EXPECT_EQ(std::string(inquiry.begin() + 32, inquiry.begin() + 36), "A100") << "nothing played yet";

    plat::test::requestLog().clear();
    plat::test::reboot();
    EXPECT_FALSE(Requests("WRITE BUFFER").empty()) << "the play downloads the image";
    inquirySize = inquiry.size();
    ASSERT_TRUE(Bridge().SCSI_Inquiry(id, inquiry.data(), inquirySize));
    EXPECT_EQ(std::string(inquiry.begin() + 32, inquiry.begin() + 36), "B200");
}

}  // namespace
