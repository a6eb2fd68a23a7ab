// The library's flash-script builder: scripts the simulated controller's
// deferred-update engine accepts, the request record's texts and flags, the
// instruction records, and the readable dump of whole and cut buffers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "sim/deferred_update_engine.h"
#include "velk/core/Device.h"
#include "velk/operations/write/Pyrel.h"
#include "velk/operations/write/PyrelInstructions.h"

namespace {

// 2026-03-09 14:05:07 UTC; the default machine's local time is UTC.
constexpr int64_t kWallClock = 1773065107000;

uint32_t Le32(const std::vector<uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

std::string Text(const std::vector<uint8_t>& b, std::size_t at, std::size_t width)
{
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + width));
}

std::vector<uint8_t> Image(std::size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 29 + 3 + (i >> 8));
    return bytes;
}

// A script with the device's texts given directly.
class TextPyrel : public Pyrel {
public:
    std::string identity, revision, serial, format;
    std::optional<std::string> component;

protected:
    std::string GetDeviceIdentity() const override { return identity; }
    std::string GetFirmwareRevision() const override { return revision; }
    std::string GetSerialNumber() const override { return serial; }
    std::string GetFormatVersion() const override { return format; }
    std::string GetComponentVersion() const override { return component ? *component : Pyrel::GetComponentVersion(); }
};

std::vector<uint8_t> Built(Pyrel& script, const std::vector<uint8_t>& image, uint32_t mode, bool flag = false,
                           uint32_t chunkSize = 32768)
{
    script.Build(Common::shared_ptr<Core::Device>(), image.empty() ? nullptr : image.data(),
                 static_cast<uint32_t>(image.size()), mode, flag, chunkSize);
    return std::vector<uint8_t>(script.GetScriptData(), script.GetScriptData() + script.GetScriptSize());
}

class PyrelBuilder : public ::testing::Test {
protected:
    void SetUp() override { plat::test::setWallClock(kWallClock); }
    void TearDown() override { plat::test::resetMachine(); }
};

// One instruction as the engine decodes it: "S 3B 07 @0+400 data 0" for a
// SCSI command (opcode, second CDB byte, its data's offset and length),
// "C 1" for a controller command.
std::string Decoded(const sim::DeferredUpdateInstruction& i)
{
    if (i.tag == sim::DeferredUpdateInstruction::kControllerTag) return "C " + std::to_string(i.command);
    char text[64];
    std::snprintf(text, sizeof text, "S %02X %02X @%u+%u", i.cdb[0], i.cdb[1], i.dataOffset, i.dataLength);
    return text;
}

TEST_F(PyrelBuilder, BuildsScriptsTheSimulatedEngineAccepts)
{
    struct Case {
        const char* name;
        std::size_t imageSize;
        uint32_t mode;
        uint32_t chunkSize;
        bool flag;
        std::vector<std::string> instructions;
        uint32_t requestFlags;
    };
    const std::vector<Case> cases = {
        {"chunks with a remainder", 1000, 7, 400, false,
         {"S 03 00 @0+0", "S 3B 07 @0+400", "S 3B 07 @400+400", "S 3B 07 @800+200"}, 0x04},
        {"mode 5 takes the whole image", 70000, 5, 1024, false, {"S 03 00 @0+0", "S 3B 05 @0+70000"}, 0x04},
        {"mode 10 takes the whole image", 3000, 10, 1, false, {"S 03 00 @0+0", "S 3B 0A @0+3000"}, 0x04},
        {"mode 14 activates", 65536, 14, 32768, false,
         {"S 03 00 @0+0", "S 3B 0E @0+32768", "S 3B 0E @32768+32768", "S 3B 0F @0+0"}, 0x04},
        {"mode 13 activates, immediate", 100, 13, 32768, true, {"S 03 00 @0+0", "S 3B 0D @0+100", "S 3B 0F @0+0"},
         0x14},
        {"no image", 0, 7, 32768, false, {"S 03 00 @0+0"}, 0x04},
        {"a chunk size of 0 takes the default", 40000, 7, 0, false,
         {"S 03 00 @0+0", "S 3B 07 @0+32768", "S 3B 07 @32768+7232"}, 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> image = Image(c.imageSize);
        Pyrel script;
        const std::vector<uint8_t> b = Built(script, image, c.mode, c.flag, c.chunkSize);
        const std::size_t n = c.instructions.size();
        ASSERT_EQ(b.size(), 204 + 40 * n + c.imageSize);
        EXPECT_EQ(Le32(b, 28), 112 + 40 * n);                        // request size
        EXPECT_EQ(Le32(b, 36), c.imageSize == 0 ? 0 : 204 + 40 * n);  // data offset
        EXPECT_EQ(Le32(b, 40), c.imageSize);                         // data size
        EXPECT_EQ(Le32(b, 92 + 104), n);                              // instruction count
        const sim::DeferredUpdateCheck check = sim::checkDeferredUpdateScript(b);
        ASSERT_TRUE(check.accepted()) << sim::describe(*check.refusal);
        std::vector<std::string> decoded;
        for (const auto& instruction : check.script->instructions) decoded.push_back(Decoded(instruction));
        EXPECT_EQ(decoded, c.instructions);
        EXPECT_EQ(check.script->requestFlags, c.requestFlags);
        const auto data = check.script->data();
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), image);
        // Downloads: parameter flags 4, time-out 60; an immediate activation 0x64.
        for (const auto& instruction : check.script->instructions) {
            if (instruction.cdb.size() == 10) {
                EXPECT_EQ(instruction.timeout, 60);
                EXPECT_EQ(instruction.parameterFlags, c.flag && instruction.cdb[1] == 0x0F ? 0x64u : 4u);
            }
        }
    }
}

TEST_F(PyrelBuilder, NullImageWithASizeDescribesAZeroFilledDataArea)
{
    Pyrel script;
    script.Build(Common::shared_ptr<Core::Device>(), nullptr, 500, 7, false, 200);
    const std::vector<uint8_t> b(script.GetScriptData(), script.GetScriptData() + script.GetScriptSize());
    ASSERT_EQ(b.size(), 204u + 40 * 4 + 500);
    EXPECT_EQ(Le32(b, 36), 0u);
    EXPECT_EQ(Le32(b, 40), 500u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 204 + 160, b.end()), std::vector<uint8_t>(500, 0));
    // An engine finds no data area at offset 0.
    EXPECT_EQ(sim::checkDeferredUpdateScript(b).refusal, sim::DeferredUpdateRefusal::DataOffset);
}

TEST_F(PyrelBuilder, WritesTheStatusAndRequestRecords)
{
    const std::string blank4(4, ' ');
    const std::string zero4(4, '\0');
    struct Case {
        const char* name;
        std::string identity, revision, serial, format;
        // status sOldRomVersion; request sComponentVersion (= ROM version),
        // sMinimumEngineVersion, vendor, product, revision, serial.
        std::string oldRom, component, engine, vendor, product, fwRevision, serialField;
    };
    const std::vector<Case> cases = {
        {"the base texts", "", "", "", "", zero4, blank4, blank4, std::string(8, ' '), std::string(16, '\0'), blank4,
         std::string(16, ' ') + zero4},
        {"a drive's texts", "MAKERSIMDISK-SAS-600-LONGER", "A1", "ABC", "0101", std::string("A1\0\0", 4), "A1  ",
         "0101", "MAKERSIM", "DISK-SAS-600-LON", "A1  ", std::string(13, ' ') + "ABC" + zero4},
        {"an eight-character identity", "VENDOR01", "ABCDE", "SERIAL-OF-TWENTY-FIVE-CHR", "", "ABCD", "ABCD",
         blank4, "VENDOR01", std::string(16, '\0'), "ABCD", "SERIAL-OF-TWENTY-FIV"},
        {"a sixteen-character serial", "V", "1", "0123456789ABCDEF", "", std::string("1\0\0\0", 4), "1   ", blank4,
         "V       ", std::string(16, '\0'), "1   ", "0123456789ABCDEF" + zero4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextPyrel script;
        script.identity = c.identity;
        script.revision = c.revision;
        script.serial = c.serial;
        script.format = c.format;
        const std::vector<uint8_t> b = Built(script, {}, 7);
        EXPECT_EQ(Text(b, 0, 4), "rBlC");
        EXPECT_EQ(Le32(b, 48), 44u);
        EXPECT_EQ(Le32(b, 52), 0u);
        EXPECT_EQ(Le32(b, 56), 1u);
        EXPECT_EQ(Le32(b, 60), 2026u * 65536 + 3 * 256 + 9);
        EXPECT_EQ(Le32(b, 64), 14u * 65536 + 5 * 256 + 7);
        EXPECT_EQ(Text(b, 76, 4), c.oldRom);
        EXPECT_EQ(Le32(b, 92), 112u);
        EXPECT_EQ(Le32(b, 96), 0x04u);
        EXPECT_EQ(Text(b, 100, 32), "RAVIDIR 3.10.2.0" + std::string(16, ' '));
        EXPECT_EQ(Text(b, 132, 4), c.component);
        EXPECT_EQ(Text(b, 136, 4), c.component);
        EXPECT_EQ(Text(b, 140, 4), c.engine);
        EXPECT_EQ(Text(b, 144, 8), c.vendor);
        EXPECT_EQ(Text(b, 152, 16), c.product);
        EXPECT_EQ(Text(b, 168, 4), c.fwRevision);
        EXPECT_EQ(Text(b, 172, 20), c.serialField);
        EXPECT_EQ(Le32(b, 192), 112u);
        EXPECT_EQ(Le32(b, 200), 40u);
    }
}

TEST_F(PyrelBuilder, RequestFlagsCompareTheRevisions)
{
    struct Case {
        const char* current;
        const char* component;
        bool flag;
        uint32_t flags;
    };
    const std::vector<Case> cases = {
        {"A1", "A1", false, 0x04}, {"A1", "A1", true, 0x14},  {"2.0", "1.5", false, 0x02},
        {"1.5", "2.0", false, 0x00}, {"10", "9", false, 0x02},  // as numbers, not as texts
        {" 20", "3", false, 0x02},   {"B", "A", false, 0x02},   // not numbers: as texts
        {"A", "B", true, 0x10},      {"0", "X", false, 0x00},   {"AB", "A", false, 0x02},
        {"1e1", "9", false, 0x02},   {"0x10", "2", false, 0x00},  // "0x10" is the number 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " / " + c.component);
        TextPyrel script;
        script.revision = c.current;
        script.component = c.component;
        const std::vector<uint8_t> b = Built(script, {}, 7, c.flag);
        EXPECT_EQ(Le32(b, 96), c.flags);
    }
}

TEST_F(PyrelBuilder, ABuildStartsAfresh)
{
    Pyrel script;
    const std::vector<uint8_t> large = Built(script, Image(5000), 7, false, 1000);
    const std::vector<uint8_t> small = Built(script, Image(10), 7, false, 1000);
    const std::vector<uint8_t> again = Built(script, Image(10), 7, false, 1000);
    EXPECT_EQ(large.size(), 204u + 40 * 6 + 5000);
    EXPECT_EQ(small.size(), 204u + 40 * 2 + 10);
    EXPECT_EQ(small, again);
    script.Reset();
    EXPECT_EQ(script.GetScriptSize(), 0u);
    EXPECT_EQ(script.GetScriptData(), nullptr);
}

// An instruction without a command still takes its place and count, its
// record left zero.
TEST_F(PyrelBuilder, AnEmptyInstructionKeepsItsPlace)
{
    class WithEmpty : public Pyrel {
    protected:
        void AddInstructions(const uint8_t* image, uint32_t size, uint32_t mode, bool flag, uint32_t chunk) override
        {
            Pyrel::AddInstructions(image, size, mode, flag, chunk);
            AddInstruction(std::make_unique<CtrlInstruction>());
            AddInstruction(std::make_unique<CtrlBusDeviceResetInstruction>());
        }
    };
    WithEmpty script;
    const std::vector<uint8_t> b = Built(script, Image(10), 7);
    ASSERT_EQ(b.size(), 204u + 40 * 4 + 10);
    EXPECT_EQ(Le32(b, 92 + 104), 4u);
    EXPECT_EQ(Le32(b, 28), 112u + 40 * 4);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 284, b.begin() + 324), std::vector<uint8_t>(40, 0));
    EXPECT_EQ(b[324], 0x43);
    EXPECT_EQ(b[324 + 24], 2);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 364, b.end()), Image(10));
}

// A script whose instructions describe no data holds none of the image.
TEST_F(PyrelBuilder, AnImageNoInstructionDescribesStaysOut)
{
    class SenseOnly : public Pyrel {
    protected:
        void AddInstructions(const uint8_t*, uint32_t, uint32_t, bool, uint32_t) override
        {
            AddInstruction(std::make_unique<RequestSenseInstruction>());
        }
    };
    SenseOnly script;
    const std::vector<uint8_t> b = Built(script, Image(5000), 7);
    ASSERT_EQ(b.size(), 204u + 40);
    EXPECT_EQ(Le32(b, 40), 0u);
    EXPECT_TRUE(sim::checkDeferredUpdateScript(b).accepted());
}

TEST(PyrelInstruction, RecordsAndTheirReset)
{
    Pyrel::CtrlSleepInstruction sleep(2000);
    ASSERT_EQ(sleep.GetRecordSize(), 40u);
    const uint8_t* record = sleep.Serialize();
    ASSERT_NE(record, nullptr);
    const std::vector<uint8_t> sleepRecord(record, record + 40);
    std::vector<uint8_t> expected(40, 0);
    expected[0] = 0x43;
    expected[23] = 3;
    expected[24] = 1;
    expected[25] = 2000 & 0xFF;
    expected[26] = 2000 >> 8;
    EXPECT_EQ(sleepRecord, expected);

    // Another command drops the parameters; the same one keeps them.
    sleep.SetCommand(2);
    record = sleep.Serialize();
    EXPECT_EQ(record[23], 1);
    EXPECT_EQ(record[24], 2);
    EXPECT_EQ(record[25], 0);
    sleep.SetCommand(2);
    EXPECT_EQ(sleep.Serialize()[23], 1);
    sleep.Reset();
    EXPECT_EQ(sleep.Serialize(), nullptr);
    EXPECT_EQ(sleep.GetRecordSize(), 0u);
    EXPECT_EQ(sleep.GetTag(), 0x43);

    Pyrel::StartStopUnitInstruction start;
    record = start.Serialize();
    const std::vector<uint8_t> startRecord(record, record + 40);
    expected.assign(40, 0);
    expected[0] = 0x53;
    expected[1] = 60;
    expected[2] = 1;
    expected[16] = 120;
    expected[18] = 500 & 0xFF;
    expected[19] = 500 >> 8;
    expected[23] = 6;
    expected[24] = 0x1B;
    expected[28] = 1;
    EXPECT_EQ(startRecord, expected);
    start.Reset();
    EXPECT_EQ(start.Serialize(), nullptr);
    EXPECT_EQ(start.GetTag(), 0x53);
}

TEST(PyrelDump, HexDumpRows)
{
    std::vector<uint8_t> record(40);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(0x30 + i);
    record[0] = 0x00;
    record[39] = 0xFF;
    EXPECT_EQ(Pyrel::HexDump(record.data(), record.size()),
              "0F 0E 0D 0C OB 0A 09 08 07 06 05 04 03 02 01 00 |    | 0123456789ABCDEF\n"
              "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- | -- | ----------------\n"
              "3F 3E 3D 3C 3B 3A 39 38 37 36 35 34 33 32 31 00 | 00 | .123456789:;<=>?\n"
              "4F 4E 4D 4C 4B 4A 49 48 47 46 45 44 43 42 41 40 | 10 | @ABCDEFGHIJKLMNO\n"
              "                        FF 56 55 54 53 52 51 50 | 20 | PQRSTUV.        \n");
    EXPECT_EQ(Pyrel::HexDump(record.data(), 3),
              "0F 0E 0D 0C OB 0A 09 08 07 06 05 04 03 02 01 00 |   | 0123456789ABCDEF\n"
              "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- | - | ----------------\n"
              "                                       32 31 00 | 0 | .12             \n");
    EXPECT_EQ(Pyrel::HexDump(nullptr, 16), "");
    EXPECT_EQ(Pyrel::HexDump(record.data(), 0), "");
}

TEST_F(PyrelBuilder, DumpsTheScript)
{
    Pyrel script;
    const std::vector<uint8_t> b = Built(script, Image(100), 14);
    const std::string dump = script.Dump();
    const std::string expected = "Pyrel Header:\n" + Pyrel::HexDump(b.data(), 48) + "\nPyrel Status:\n" +
                                 Pyrel::HexDump(b.data() + 48, 44) + "\nPyrel Request:\n" +
                                 Pyrel::HexDump(b.data() + 92, 112) + "\nPyrel Instructions:\n" +
                                 "SCSI Instruction (1/3):\n" + Pyrel::HexDump(b.data() + 204, 40) +
                                 "SCSI Instruction (2/3):\n" + Pyrel::HexDump(b.data() + 244, 40) +
                                 "SCSI Instruction (3/3):\n" + Pyrel::HexDump(b.data() + 284, 40);
    EXPECT_EQ(dump, expected);
    EXPECT_EQ(Pyrel::DumpScriptBuffer(b.data(), b.size()), dump);
}

TEST_F(PyrelBuilder, DumpsCutAndHeaderlessBuffers)
{
    TextPyrel script;
    std::vector<uint8_t> b = Built(script, {}, 14);  // REQUEST SENSE only
    b.resize(204 + 40 * 3);
    b[92 + 104] = 3;            // three records announced
    b[244] = 0x43;              // a controller record
    b[284] = 0x58;              // a record of no known tag
    const auto title = [](const std::string& kind, int i, int n) {
        return kind + " Instruction (" + std::to_string(i) + "/" + std::to_string(n) + "):\n";
    };
    const std::string fixed = "Pyrel Header:\n" + Pyrel::HexDump(b.data(), 48) + "\nPyrel Status:\n" +
                              Pyrel::HexDump(b.data() + 48, 44) + "\nPyrel Request:\n" +
                              Pyrel::HexDump(b.data() + 92, 112);
    const std::string first = title("SCSI", 1, 3) + Pyrel::HexDump(b.data() + 204, 40);
    const std::string second = title("CTRL", 2, 3) + Pyrel::HexDump(b.data() + 244, 40);
    EXPECT_EQ(Pyrel::DumpScriptBuffer(b.data(), b.size()), fixed + "\nPyrel Instructions:\n" + first + second);
    EXPECT_EQ(Pyrel::DumpScriptBuffer(b.data(), 204), fixed);
    EXPECT_EQ(Pyrel::DumpScriptBuffer(b.data(), 204 + 60),
              fixed + "\nPyrel Instructions:\n" + first + "<TRUNCATED>");
    EXPECT_EQ(Pyrel::DumpScriptBuffer(b.data(), 150),
              "Pyrel Header:\n" + Pyrel::HexDump(b.data(), 48) + "\nPyrel Status:\n" +
                  Pyrel::HexDump(b.data() + 48, 44) + "\nPyrel Request:\n<TRUNCATED>");
    EXPECT_EQ(Pyrel::DumpScriptBuffer(b.data(), 30), "Pyrel Header:\n<TRUNCATED>");
    // A buffer that starts with its status record.
    const std::vector<uint8_t> headerless(b.begin() + 48, b.begin() + 244);
    EXPECT_EQ(Pyrel::DumpScriptBuffer(headerless.data(), headerless.size()),
              "Pyrel Header:\nN/A\n\nPyrel Status:\n" + Pyrel::HexDump(headerless.data(), 44) +
                  "\nPyrel Request:\n" + Pyrel::HexDump(headerless.data() + 44, 112) + "\nPyrel Instructions:\n" +
                  title("SCSI", 1, 3) + Pyrel::HexDump(headerless.data() + 156, 40) + "<TRUNCATED>");
    EXPECT_EQ(Pyrel::DumpScriptBuffer(nullptr, 500), "Pyrel Header:\nN/A\n\nPyrel Status:\n<TRUNCATED>");
}

}  // namespace
