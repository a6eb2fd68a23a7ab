// The simulated controller's deferred-update engine: the checks a DDFF
// script passes, its assembly from the write command's chunks, the read-back
// and status block, and its play against a drive at once or at the reboot
// (the engine's own, and the machine's through the stand-in's test control),
// on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/testing.h"
#include "sim/adapter_drivers.h"
#include "sim/ciss_controller.h"
#include "sim/deferred_update_engine.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "sim/scsi_disk.h"
#include "deferred_update_script.h"

namespace {

namespace scsi = sim::scsi;
using sim::DeferredUpdateEngine;
using sim::DeferredUpdateKey;
using Refusal = sim::DeferredUpdateRefusal;
using scripttest::crc;
using scripttest::flashScript;
using scripttest::kRequestSense;
using scripttest::kStartUnit;
using scripttest::kTestUnitReady;
using scripttest::le32;
using scripttest::pattern;
using scripttest::putLe;
using scripttest::Script;
using scripttest::seal;

// Builds sense data from key, additional sense code and qualifier; every other field keeps its
// default.
scsi::Sense sense(uint8_t key, uint8_t asc, uint8_t ascq) {
    scsi::Sense s;
    s.key = key;
    s.asc = asc;
    s.ascq = ascq;
    return s;
}


TEST(DeferredUpdateScript, AcceptsAScriptAndDecodesItsInstructions) {
    // A 70000-byte image takes three segments: 32768 bytes at 0, 32768 at 32768, and the remaining
    // 4464 at 65536.
    const std::vector<uint8_t> image = pattern(70000, 1);
    const std::vector<uint8_t> bytes = flashScript(image, true).bytes();
    const sim::DeferredUpdateCheck check = sim::checkDeferredUpdateScript(bytes);
    ASSERT_TRUE(check.accepted()) << sim::describe(*check.refusal);
    const sim::DeferredUpdateScript& script = *check.script;
    EXPECT_EQ(script.bytes, bytes);
    EXPECT_TRUE(script.immediate());
    EXPECT_EQ(std::vector<uint8_t>(script.data().begin(), script.data().end()), image);
    // The order is request sense, three WRITE BUFFER segments, sleep, bus device reset, sleep,
    // start unit, test unit ready, which is the order the request log shows when the script is
    // played.
    ASSERT_EQ(script.instructions.size(), 9u);
    const auto& first = script.instructions[0];
    EXPECT_EQ(first.tag, 0x53);
    EXPECT_EQ(first.flags, 1);
    EXPECT_EQ(first.parameterFlags, 0x04u);
    EXPECT_EQ(first.cdb, kRequestSense);
    const auto& last = script.instructions[3];  // the third segment
    EXPECT_EQ(last.dataOffset, 65536u);
    EXPECT_EQ(last.dataLength, 70000u - 65536u);
    EXPECT_EQ(last.cdb.size(), 10u);
    EXPECT_EQ(script.instructions[4].command, 1);
    EXPECT_EQ(script.instructions[4].parameters, (std::vector<uint8_t>{0x10, 0x27}));
    EXPECT_EQ(script.instructions[5].command, 2);
    EXPECT_TRUE(script.instructions[5].parameters.empty());
    // Instruction 7 is test unit ready; 120 repeats 500 ms apart account for the 121 tries and the
    // 60 s span asserted in the failing-play test.
    EXPECT_EQ(script.instructions[7].repeatCount, 120);
    EXPECT_EQ(script.instructions[7].repeatDelay, 500);

    // The zero padding of the last chunk is no part of the script.
    std::vector<uint8_t> padded = bytes;
    // Three 32768-byte chunks, as the write command delivers them. The accepted script's bytes are
    // the unpadded ones, so the trailing zeros are dropped.
    padded.resize(3 * 32768, 0);
    const sim::DeferredUpdateCheck fromChunks = sim::checkDeferredUpdateScript(padded);
    ASSERT_TRUE(fromChunks.accepted());
    EXPECT_EQ(fromChunks.script->bytes, bytes);
    // The same image built as a deferred script is accepted but is not immediate.
    const sim::DeferredUpdateCheck deferred = sim::checkDeferredUpdateScript(flashScript(image, false).bytes());
    ASSERT_TRUE(deferred.accepted());
    EXPECT_FALSE(deferred.script->immediate());
}

TEST(DeferredUpdateScript, RefusesEachDamage) {
    // Which CRCs are made to match the damage.
    enum Reseal { kNone, kHeader, kAll };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        Reseal reseal;
        Refusal refusal;
    };
    // Writes a 32-bit little-endian value at an offset.
    const auto field = [](size_t at, uint32_t value) {
        return [at, value](std::vector<uint8_t>& b) { putLe(b, at, value); };
    };
    // Toggles bit 0x20 of one byte, which is enough to change any CRC taken over it.
    const auto flip = [](size_t at) { return [at](std::vector<uint8_t>& b) { b[at] ^= 0x20; }; };
    // Adds a signed delta to a little-endian 32-bit field; the cast makes a negative delta wrap
    // into a subtraction.
    const auto add = [](size_t at, int32_t delta) {
        return [at, delta](std::vector<uint8_t>& b) { putLe(b, at, le32(b, at) + static_cast<uint32_t>(delta)); };
    };
    // Bytes 21, 33 and 46 lie in the status, request and data CRCs kept in the header.
    // Instructions start at 204 in 40-byte records, so 204 + 40 * 3 + 12 is a field of the fourth
    // instruction, the last segment.
    const Case cases[] = {
        {"shorter than the fixed records", [](auto& b) { b.resize(203); }, kNone, Refusal::TooShort},
        {"no signature", field(0, 0x43426C72), kAll, Refusal::Signature},
        {"header size", field(4, 44), kAll, Refusal::HeaderLayout},
        {"status offset", field(12, 52), kAll, Refusal::HeaderLayout},
        {"status size", field(16, 40), kAll, Refusal::HeaderLayout},
        {"request offset", field(24, 96), kAll, Refusal::HeaderLayout},
        {"a header byte under its CRC", flip(40), kNone, Refusal::HeaderCrc},
        {"the header CRC", flip(8), kNone, Refusal::HeaderCrc},
        {"a status byte", flip(77), kNone, Refusal::StatusCrc},
        {"the status CRC", flip(21), kHeader, Refusal::StatusCrc},
        {"status record size", field(48, 40), kAll, Refusal::StatusLayout},
        {"a request byte", flip(110), kNone, Refusal::RequestCrc},
        {"an instruction byte", flip(230), kNone, Refusal::RequestCrc},
        {"the request CRC", flip(33), kHeader, Refusal::RequestCrc},
        {"a data byte", flip(1000), kNone, Refusal::DataCrc},
        {"the data CRC", flip(46), kHeader, Refusal::DataCrc},
        {"request size past the buffer", field(28, 0x10000000), kAll, Refusal::RequestSize},
        {"request size below its record", field(28, 100), kAll, Refusal::RequestSize},
        {"request size one record more", add(28, 40), kAll, Refusal::RequestSize},
        {"instruction count one more", add(196, 1), kAll, Refusal::RequestSize},
        {"request record size", field(92, 108), kAll, Refusal::RequestLayout},
        {"instruction offset", field(192, 116), kAll, Refusal::RequestLayout},
        {"instruction record size", field(200, 36), kAll, Refusal::RequestLayout},
        {"data offset", add(36, 1), kAll, Refusal::DataOffset},
        {"data size past the buffer", add(40, 1), kAll, Refusal::DataSize},
        {"a buffer one byte short", [](auto& b) { b.pop_back(); }, kAll, Refusal::DataSize},
        {"an unknown tag", [](auto& b) { b[204] = 0x58; }, kAll, Refusal::Instruction},
        {"a CDB of 5 bytes", [](auto& b) { b[204 + 23] = 5; }, kAll, Refusal::Instruction},
        {"a CDB of 17 bytes", [](auto& b) { b[204 + 23] = 17; }, kAll, Refusal::Instruction},
        {"segment data past the data area", add(204 + 40 * 3 + 12, 1), kAll, Refusal::Instruction},
        {"an unknown controller command", [](auto& b) { b[204 + 40 * 5 + 24] = 3; }, kAll, Refusal::Instruction},
        {"a sleep without its time", [](auto& b) { b[204 + 40 * 4 + 23] = 1; }, kAll, Refusal::Instruction},
    };
    // The deferred 70000-byte script is the base, and each case damages a fresh copy of it.
    const std::vector<uint8_t> good = flashScript(pattern(70000, 1), false).bytes();
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        c.damage(b);
        if (c.reseal == kAll) {
            seal(b);
        } else if (c.reseal == kHeader) {
            // Recomputing only the header CRC lets a changed CRC field inside the header pass the
            // header check, so the area whose CRC no longer matches is the one reported.
            putLe(b, 8, crc(b, 12, 36));
        }
        const sim::DeferredUpdateCheck check = sim::checkDeferredUpdateScript(b);
        EXPECT_FALSE(check.accepted()) << c.what;
        // describe is called only when a refusal exists, and the case's name leads the message.
        EXPECT_EQ(check.refusal, c.refusal) << c.what << ": " << (check.refusal ? sim::describe(*check.refusal) : "");
    }
}

TEST(DeferredUpdateScript, ChunkSelectorCarriesDriveCountAndNumber) {
    // Worked example: 0x05030200 with 0x01 gives drive 0x0105 (the second argument above the
    // selector's top byte), count 0x03 and number 0x02.
    const auto chunk = sim::DeferredUpdateChunk::fromSelector(0x05030200, 0x01);
    EXPECT_EQ(chunk.drive, 0x0105);
    EXPECT_EQ(chunk.count, 3);
    EXPECT_EQ(chunk.number, 2);
}

// One command a drive received, or its reset.
struct Received {
    // Tick count when the drive got the command. Under a virtual clock scope the delays between
    // entries are exact.
    uint64_t timeMs;
    std::vector<uint8_t> cdb;  // empty: a bus device reset
    std::vector<uint8_t> data;
};

// A drive that records what reaches it and answers GOOD, except for the
// commands told to fail and a unit attention after a reset.
class RecordingDrive : public sim::DeferredUpdateDrive {
public:
    std::string name() const override { return "rec0"; }
    // Every command is logged before it is answered, so refused tries are counted too. After a
    // reset, the first command other than REQUEST SENSE (0x03) gets one unit attention; REQUEST
    // SENSE passes without clearing it.
    scsi::Result execute(const scsi::Command& command) override {
        received.push_back({GetTickCount64(), command.cdb, command.dataOut});
        if (attentionPending && command.cdb[0] != 0x03) {
            attentionPending = false;
            return scsi::checkCondition(sense(scsi::kUnitAttention, 0x29, 0x02));
        }
        // The count check keeps operator[] from adding an entry for an opcode not told to fail;
        // each failure uses up one.
        if (failing.count(command.cdb[0]) != 0 && failing[command.cdb[0]] > 0) {
            --failing[command.cdb[0]];
            return scsi::checkCondition(sense(scsi::kNotReady, 0x04, 0x01));
        }
        return {};
    }
    // Logged with an empty CDB, which is how the tests tell a reset apart from a command.
    void busDeviceReset() override {
        received.push_back({GetTickCount64(), {}, {}});
        attentionPending = true;
    }

    std::vector<Received> received;
    std::map<uint8_t, unsigned> failing;  // opcode: failures still to come
    bool attentionPending = false;
};

class Engine : public ::testing::Test {
protected:
    // Each test starts and ends on a reset machine, so the request log a test reads holds only its
    // own entries.
    void SetUp() override { plat::test::resetMachine(); }
    void TearDown() override { plat::test::resetMachine(); }

    // Writes the script as the controller receives it: 32768-byte chunks, the last padded.
    std::optional<Refusal> write(const DeferredUpdateKey& key, std::vector<uint8_t> bytes) {
        return write(engine, key, std::move(bytes));
    }
    static std::optional<Refusal> write(DeferredUpdateEngine& into, const DeferredUpdateKey& key,
                                        std::vector<uint8_t> bytes) {
        // Rounds up to whole chunks. The 70000-byte image's script is over 65536 bytes, so count
        // is 3 and the bytes are padded with zeros to 98304. The first refusal stops the write and
        // is returned.
        const auto count = static_cast<uint8_t>((bytes.size() + 32767) / 32768);
        bytes.resize(count * size_t{32768}, 0);
        for (uint8_t n = 1; n <= count; ++n) {
            const auto refusal = into.writeChunk(key, count, n, chunk(bytes, n));
            if (refusal) {
                return refusal;
            }
        }
        return std::nullopt;
    }
    // Chunk n, counting from 1, is the 32768 bytes starting at (n - 1) * 32768; the bytes must
    // already be padded to cover it.
    static std::span<const uint8_t> chunk(const std::vector<uint8_t>& bytes, uint8_t number) {
        return std::span(bytes).subspan((number - 1) * size_t{32768}, 32768);
    }
    // When no script is kept the read returns zeros, so nonzero first four bytes mean a script is
    // kept.
    bool kept(const DeferredUpdateKey& key) { return engine.read(key, 4) != std::vector<uint8_t>(4, 0); }

    const DeferredUpdateKey key{"ciss0", 5};
    const std::vector<uint8_t> image = pattern(70000, 1);
    std::map<DeferredUpdateKey, std::shared_ptr<sim::DeferredUpdateDrive>> drives;
    // The drive lookup the engine plays scripts against. A key with no entry gives nullptr, which
    // a reboot play reports as driveMissing.
    DeferredUpdateEngine engine{[this](const DeferredUpdateKey& k) -> std::shared_ptr<sim::DeferredUpdateDrive> {
        const auto found = drives.find(k);
        return found == drives.end() ? nullptr : found->second;
    }};
};

TEST_F(Engine, KeepsAScriptAssembledFromItsChunksAndReadsItBack) {
    const std::vector<uint8_t> bytes = flashScript(image, false).bytes();
    ASSERT_GT(bytes.size(), 2u * 32768);
    // When nothing is kept, a read returns zeros of the requested length.
    EXPECT_EQ(engine.read(key, 32768), std::vector<uint8_t>(32768, 0));  // none kept yet
    EXPECT_EQ(write(key, bytes), std::nullopt);
    EXPECT_EQ(engine.read(key, 100), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100));
    std::vector<uint8_t> whole = bytes;
    whole.resize(3 * 32768, 0);
    // The kept bytes include the last chunk's padding, so reading the whole three-chunk area
    // returns it.
    EXPECT_EQ(engine.read(key, whole.size()), whole);
    // Another drive and another controller keep their own.
    EXPECT_FALSE(kept({"ciss0", 6}));
    EXPECT_FALSE(kept({"ciss1", 5}));
}

TEST_F(Engine, RefusesChunksOutOfOrderAndKeepsNoScriptFromThem) {
    std::vector<uint8_t> bytes = flashScript(image, false).bytes();
    bytes.resize(3 * 32768, 0);
    struct Case {
        const char* what;
        std::vector<std::array<uint8_t, 2>> chunks;  // count, number
        Refusal refusal;
    };
    // Count 2 with two complete chunks is in order, but the script's data reaches past 65536
    // bytes, so the check at completion refuses it with DataSize.
    const Case cases[] = {
        {"a missing chunk", {{3, 1}, {3, 3}}, Refusal::ChunkOrder},
        {"a chunk twice", {{3, 1}, {3, 2}, {3, 2}}, Refusal::ChunkOrder},
        {"no first chunk", {{3, 2}}, Refusal::ChunkOrder},
        {"another count", {{3, 1}, {4, 2}}, Refusal::ChunkOrder},
        {"number 0", {{3, 0}}, Refusal::ChunkNumber},
        {"number above the count", {{3, 1}, {3, 4}}, Refusal::ChunkNumber},
        {"count 0", {{0, 0}}, Refusal::ChunkNumber},
        {"the last chunk of a script two chunks long", {{2, 1}, {2, 2}}, Refusal::DataSize},
    };
    for (const Case& c : cases) {
        std::optional<Refusal> refusal;
        for (const auto& [count, number] : c.chunks) {
            // The clamp keeps numbers 0 and 4 inside the three chunks of bytes while the engine
            // still sees the bad number. Only the result of the last write is compared.
            refusal = engine.writeChunk(key, count, number, chunk(bytes, std::clamp<uint8_t>(number, 1, 3)));
        }
        EXPECT_EQ(refusal, c.refusal) << c.what;
        EXPECT_FALSE(kept(key)) << c.what;
        // The refusal dropped the assembly: the chunk that would have completed it is refused too.
        EXPECT_EQ(engine.writeChunk(key, 3, 3, chunk(bytes, 3)), Refusal::ChunkOrder) << c.what;
    }
    const std::vector<uint8_t> shortChunk(32767, 0);
    // A chunk one byte short of 32768 is refused for its size, even as a whole one-chunk script.
    EXPECT_EQ(engine.writeChunk(key, 1, 1, shortChunk), Refusal::ChunkSize);
}

TEST_F(Engine, AnInvalidLastChunkFailsAndTheScriptKeptBeforeStays) {
    const std::vector<uint8_t> first = flashScript(pattern(1000, 3), false).bytes();
    ASSERT_EQ(write(key, first), std::nullopt);
    std::vector<uint8_t> damaged = flashScript(image, false).bytes();
    // The last byte lies in the data area, so only the data CRC fails. Chunks 1 and 2 are taken,
    // and the check runs when chunk 3 completes the script.
    damaged.back() ^= 1;
    damaged.resize(3 * 32768, 0);
    EXPECT_EQ(engine.writeChunk(key, 3, 1, chunk(damaged, 1)), std::nullopt);
    EXPECT_EQ(engine.writeChunk(key, 3, 2, chunk(damaged, 2)), std::nullopt);
    EXPECT_EQ(engine.writeChunk(key, 3, 3, chunk(damaged, 3)), Refusal::DataCrc);
    // The failed write leaves the earlier 1000-byte script untouched.
    EXPECT_EQ(engine.read(key, first.size()), first);
}

TEST_F(Engine, StatusBlockIsTheKeptScriptsStatusAndRequest) {
    // 156 bytes: the script's bytes from offset 48 up to 204, where the instructions begin, as
    // copied below.
    EXPECT_EQ(engine.senseStatus(key), std::vector<uint8_t>(156, 0));
    engine.setStatus(key, 8);
    EXPECT_EQ(engine.senseStatus(key), std::vector<uint8_t>(156, 0));  // a status without a script

    const std::vector<uint8_t> bytes = flashScript(image, false).bytes();
    ASSERT_EQ(write(key, bytes), std::nullopt);
    std::vector<uint8_t> expected(bytes.begin() + 48, bytes.begin() + 204);
    EXPECT_EQ(engine.senseStatus(key), expected);  // its own status word (1): the one set before is cleared
    // Bytes 88 to 91 of the block hold the text B200.
    EXPECT_EQ(std::string(expected.begin() + 88, expected.begin() + 92), "B200");

    // Each status lands at offset 8 of the block. With a deferred script, even status 2 plays
    // nothing and returns nullopt.
    for (const uint32_t status : {2u, 8u, 0x100000u}) {
        EXPECT_EQ(engine.setStatus(key, status), std::nullopt);  // a deferred script waits for the reboot
        putLe(expected, 8, status);
        EXPECT_EQ(engine.senseStatus(key), expected) << status;
    }
}

TEST_F(Engine, PlaysAnImmediateScriptWhenMarkedPending) {
    plat::test::VirtualClockScope clock;
    auto drive = std::make_shared<RecordingDrive>();
    drives[key] = drive;
    ASSERT_EQ(write(key, flashScript(image, true).bytes()), std::nullopt);
    EXPECT_EQ(engine.setStatus(key, 8), std::nullopt);  // not pending: nothing played
    EXPECT_TRUE(drive->received.empty());

    const uint64_t start = GetTickCount64();
    // Status 2 marks an immediate script as pending and plays it within the call; the virtual
    // clock gives its sleeps and repeat delays exact times.
    const std::optional<sim::DeferredUpdatePlay> play = engine.setStatus(key, 2);
    ASSERT_TRUE(play);
    EXPECT_TRUE(play->completed);
    EXPECT_EQ(play->key, key);
    EXPECT_EQ(play->failedInstruction, std::nullopt);

    // Request sense, three segments, reset after 10 s, start after 2 s more:
    // refused once for the reset's attention and repeated 500 ms later.
    const auto& r = drive->received;
    // Eight commands: request sense, three WRITE BUFFER segments, the reset, two START UNIT tries
    // and test unit ready.
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[0].cdb, kRequestSense);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r[1 + i].cdb[0], 0x3B);
        const size_t offset = 32768 * i;
        // Each segment carries its own 32768-byte slice of the image; the third carries only the
        // 4464 bytes left.
        EXPECT_EQ(r[1 + i].data, std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(offset),
                                                      image.begin() + static_cast<std::ptrdiff_t>(
                                                                          std::min(image.size(), offset + 32768))));
    }
    EXPECT_TRUE(r[4].cdb.empty());
    EXPECT_EQ(r[4].timeMs - start, 10000u);
    EXPECT_EQ(r[5].cdb, kStartUnit);
    EXPECT_EQ(r[5].timeMs - start, 12000u);
    EXPECT_EQ(r[6].cdb, kStartUnit);
    EXPECT_EQ(r[6].timeMs - start, 12500u);
    EXPECT_EQ(r[7].cdb, kTestUnitReady);

    // Played scripts are gone.
    EXPECT_FALSE(kept(key));
    EXPECT_EQ(engine.senseStatus(key), std::vector<uint8_t>(156, 0));
    // A reboot then finds nothing pending to play.
    EXPECT_TRUE(engine.reboot().empty());

    // The request log has every step under the controller's name.
    std::vector<std::string> commands;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        EXPECT_EQ(record.object, "ciss0");
        EXPECT_EQ(record.transport, "DEFERRED_UPDATE");
        commands.push_back(record.command);
    }
    // Ten entries: the eight drive commands plus the two sleeps, which reach no drive.
    EXPECT_EQ(commands, (std::vector<std::string>{"REQUEST SENSE", "WRITE BUFFER", "WRITE BUFFER", "WRITE BUFFER",
                                                  "SLEEP", "BUS DEVICE RESET", "SLEEP", "START STOP UNIT",
                                                  "START STOP UNIT", "TEST UNIT READY"}));
    const auto entries = plat::test::requestLog().entries();
    EXPECT_EQ(entries[1].target, "rec0");
    // entries[1] is the first WRITE BUFFER; entries[7] is the first START STOP UNIT, refused with
    // the reset's unit attention.
    EXPECT_EQ(entries[1].dataOut.length, 32768u);
    EXPECT_EQ(entries[7].scsiStatus, scsi::kCheckCondition);
    EXPECT_EQ(entries[7].senseKey, scsi::kUnitAttention);
}

TEST_F(Engine, APlayEndsAtAnInstructionThatFails) {
    plat::test::VirtualClockScope clock;
    auto drive = std::make_shared<RecordingDrive>();
    drives[key] = drive;

    // A segment the drive refuses ends the play there.
    drive->failing[0x3B] = 1;
    ASSERT_EQ(write(key, flashScript(image, true).bytes()), std::nullopt);
    auto play = engine.setStatus(key, 2);
    ASSERT_TRUE(play);
    EXPECT_FALSE(play->completed);
    // Instruction 1 is the first segment. The drive got only request sense and that segment, and
    // the script is dropped even though the play failed.
    EXPECT_EQ(play->failedInstruction, 1u);
    EXPECT_EQ(drive->received.size(), 2u);
    EXPECT_FALSE(kept(key));

    // Request sense, start and test unit ready may fail: a test unit ready
    // failing on every try is repeated 120 times, 500 ms apart, and the play
    // goes on.
    drive->received.clear();
    // REQUEST SENSE (0x03) fails once, and TEST UNIT READY (0x00) fails more times than it is
    // retried.
    drive->failing = {{0x03, 1}, {0x00, 1000}};
    ASSERT_EQ(write(key, flashScript(image, true).bytes()), std::nullopt);
    play = engine.setStatus(key, 2);
    ASSERT_TRUE(play);
    EXPECT_TRUE(play->completed);
    EXPECT_EQ(play->failedInstruction, std::nullopt);
    // Seven commands before test unit ready (request sense, three segments, the reset and two
    // starts), plus 121 test unit ready tries: the first and 120 repeats. The last try therefore
    // comes 120 * 500 ms after the first.
    ASSERT_EQ(drive->received.size(), 7u + 121u);
    EXPECT_EQ(drive->received.back().timeMs - drive->received[drive->received.size() - 121].timeMs, 120u * 500u);

    // An injected fault hits the drive's commands as a transport's would:
    // here the script's second segment.
    auto playFaulted = [&](const sim::FaultAction& action) {
        drive->received.clear();
        drive->failing.clear();
        plat::test::faults().clear();
        sim::Fault fault;
        fault.match.target = "rec0";
        fault.match.command = "WRITE BUFFER";
        fault.match.nth = 2;
        fault.action = action;
        plat::test::faults().add(fault);
        plat::test::requestLog().clear();
        EXPECT_EQ(write(key, flashScript(image, true).bytes()), std::nullopt);
        const auto faulted = engine.setStatus(key, 2);
        EXPECT_TRUE(faulted);
        // The ternary keeps a missing play from dereferencing an empty optional.
        EXPECT_EQ(faulted ? faulted->failedInstruction : std::nullopt, 2u);
        return plat::test::requestLog().entries();
    };
    sim::FaultAction refusal;
    refusal.kind = sim::FaultAction::Kind::CheckCondition;
    refusal.sense = sense(scsi::kHardwareError, 0x44, 0x00);
    const auto entries = playFaulted(refusal);
    EXPECT_EQ(drive->received.size(), 2u);  // the faulted segment never reached it
    // Three entries: request sense, the first segment and the faulted one.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].fault, "check condition 4/44/00 fixed");
    EXPECT_EQ(entries[2].senseKey, scsi::kHardwareError);

    // A segment cut short reaches the drive short; the drive's GOOD does not
    // make the step succeed.
    sim::FaultAction shortAnswer;
    shortAnswer.kind = sim::FaultAction::Kind::ShortAnswer;
    shortAnswer.bytes = 24;
    const auto cut = playFaulted(shortAnswer);
    ASSERT_EQ(drive->received.size(), 3u);
    const auto& whole = drive->received[1].data;
    // The drive gets the second segment 24 bytes short. Its GOOD is logged, yet the residual of 24
    // still fails the step.
    EXPECT_EQ(drive->received[2].data.size(), whole.size() - 24);
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[2].dataOut.length, whole.size() - 24);
    EXPECT_EQ(cut[2].residual, 24u);
    EXPECT_EQ(cut[2].scsiStatus, scsi::kGood);
}

TEST_F(Engine, PlaysPendingDeferredScriptsAtTheReboot) {
    plat::test::VirtualClockScope clock;
    auto first = std::make_shared<RecordingDrive>();
    auto second = std::make_shared<RecordingDrive>();
    // Five kept scripts. key and other are marked pending and have drives; cancelled is marked and
    // then set back to 8; unmarked is never marked; gone is marked but has no drive.
    const DeferredUpdateKey other{"ciss0", 6}, cancelled{"ciss1", 5}, unmarked{"ciss1", 6}, gone{"ciss2", 1};
    drives[key] = first;
    drives[other] = second;
    for (const DeferredUpdateKey& k : {key, other, cancelled, unmarked, gone}) {
        ASSERT_EQ(write(k, flashScript(image, false).bytes()), std::nullopt);
    }
    // Deferred scripts only wait when they are marked, so nothing plays before the reboot.
    EXPECT_EQ(engine.setStatus(key, 2), std::nullopt);
    EXPECT_EQ(engine.setStatus(other, 2), std::nullopt);
    EXPECT_EQ(engine.setStatus(cancelled, 2), std::nullopt);
    EXPECT_EQ(engine.setStatus(cancelled, 8), std::nullopt);
    EXPECT_EQ(engine.setStatus(gone, 2), std::nullopt);
    EXPECT_TRUE(first->received.empty());

    // Only the three marked keys play. The one without a drive is reported driveMissing, and its
    // script is dropped all the same.
    const std::vector<sim::DeferredUpdatePlay> plays = engine.reboot();
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_EQ(plays[0].key, key);
    EXPECT_TRUE(plays[0].completed);
    EXPECT_EQ(plays[1].key, other);
    EXPECT_TRUE(plays[1].completed);
    EXPECT_EQ(plays[2].key, gone);
    EXPECT_TRUE(plays[2].driveMissing);
    // Each drive gets the full eight commands of a completed play.
    EXPECT_EQ(first->received.size(), 8u);
    EXPECT_EQ(second->received.size(), 8u);
    EXPECT_FALSE(kept(key));
    EXPECT_FALSE(kept(gone));
    // Scripts not marked pending stay for a later mark.
    EXPECT_TRUE(kept(cancelled));
    EXPECT_TRUE(kept(unmarked));
    EXPECT_TRUE(engine.reboot().empty());
}

// The machine's reboot reaches the engine of every controller on the
// machine's adapters; an adapter without a controller has no part in it.
TEST_F(Engine, TheMachinesRebootFlashesTheDisksOfEveryController) {
    plat::test::VirtualClockScope clock;
    // The plain adapter holds a disk but no controller, so the reboot leaves it alone.
    const auto storage = sim::storage();
    sim::ScsiDiskSettings settings;
    settings.identity = {"SIMVEND", "SIMDISK 1200", "A100", "S1MD0000001", 0x5000C5001234ABCDull};
    // The disk takes this image as revision B200; it starts at A100.
    settings.images = {sim::FirmwareImage::of(image, "B200")};
    storage->addAdapter("sas0", {0x1000, 0x0097, 0x1590, 0x00E4}, "plainsas")
        ->attach({0, 1, 0}, std::make_shared<sim::ScsiDisk>("plain0", settings));
    std::vector<std::shared_ptr<sim::CissController>> controllers;
    std::vector<std::shared_ptr<sim::ScsiDisk>> disks;
    for (const char* name : {"ctrl0", "ctrl1"}) {
        auto controller = std::make_shared<sim::CissController>(name, sim::CissControllerSettings{});
        for (const uint16_t number : {5, 6}) {
            // Disks are pushed in the order ctrl0 bay 5, ctrl0 bay 6, ctrl1 bay 5, ctrl1 bay 6,
            // and the revisions below follow that order.
            disks.push_back(std::make_shared<sim::ScsiDisk>(std::string(name) + "bay" + std::to_string(number),
                                                            settings));
            controller->addPhysical(number, sim::CissDeviceType::SasDrive, disks.back());
            // Uses the static write on the controller's own engine, keyed by controller name and
            // drive number.
            ASSERT_EQ(write(controller->deferredUpdates(), {name, number}, flashScript(image, false).bytes()),
                      std::nullopt);
        }
        // Drive 5's script is marked pending, drive 6's is not.
        controller->deferredUpdates().setStatus({name, 5}, 2);
        // Attaches the controller as this adapter's driver.
        sim::attachDriver(storage->addAdapter(name, {0x9005, 0x028F, 0x103C, 0x0600}, "xqcisss3"), controller);
        controllers.push_back(controller);
    }

    plat::test::reboot();
    const std::vector<std::string> revisions = {disks[0]->revision(), disks[1]->revision(), disks[2]->revision(),
                                                disks[3]->revision()};
    // Only the pending bay 5 disks move to B200; the bay 6 disks stay at A100.
    EXPECT_EQ(revisions, (std::vector<std::string>{"B200", "A100", "B200", "A100"}));
    EXPECT_EQ(disks[2]->savedImage(), image);
    for (const auto& controller : controllers) {
        // After the reboot, each bay 5 script is gone and each bay 6 script stays.
        EXPECT_EQ(controller->deferredUpdates().read({controller->name(), 5}, 4), std::vector<uint8_t>(4, 0));
        EXPECT_NE(controller->deferredUpdates().read({controller->name(), 6}, 4), std::vector<uint8_t>(4, 0));
    }
}

TEST_F(Engine, ARestartDropsAWriteItCutShort) {
    std::vector<uint8_t> bytes = flashScript(image, false).bytes();
    bytes.resize(3 * 32768, 0);
    ASSERT_EQ(engine.writeChunk(key, 3, 1, chunk(bytes, 1)), std::nullopt);
    ASSERT_EQ(engine.writeChunk(key, 3, 2, chunk(bytes, 2)), std::nullopt);
    // Two of the three chunks were taken; the reboot drops the half-built assembly, so chunk 3 no
    // longer follows anything.
    engine.reboot();
    EXPECT_EQ(engine.writeChunk(key, 3, 3, chunk(bytes, 3)), Refusal::ChunkOrder);
}

TEST_F(Engine, FlashesASimulatedDiskAtTheReboot) {
    plat::test::VirtualClockScope clock;
    sim::ScsiDiskSettings settings;
    settings.identity = {"SIMVEND", "SIMDISK 1200", "A100", "S1MD0000001", 0x5000C5001234ABCDull};
    settings.images = {sim::FirmwareImage::of(image, "B200")};
    auto disk = std::make_shared<sim::ScsiDisk>("disk0", settings);
    // LogicalUnitDrive lets the engine play the script against the simulated disk.
    drives[key] = std::make_shared<sim::LogicalUnitDrive>(disk);

    // Segments of 8192 bytes, as a script cut down to a small fixed area has them.
    ASSERT_EQ(write(key, flashScript(image, false, 8192).bytes()), std::nullopt);
    // Marking a deferred script pending does not flash the disk; the revision stays A100 until the
    // reboot.
    engine.setStatus(key, 2);
    EXPECT_EQ(disk->revision(), "A100");
    const auto plays = engine.reboot();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_TRUE(plays[0].completed);
    EXPECT_EQ(disk->revision(), "B200");
    // The disk saved exactly the image assembled from the 8192-byte segments.
    EXPECT_EQ(disk->savedImage(), image);
}

} // namespace
