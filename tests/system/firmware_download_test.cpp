// Firmware downloads through the plain SCSI pass-through to a SAS disk, a
// SATA disk and enclosure processors: the requests each mode sends, the
// images the devices keep, the refusals, S-record pieces and the enclosure
// retries on the virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debug_messages.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "sim/enclosure_processor.h"
#include "sim/sat_disk.h"
#include "transport_fixture.h"
#include "velk/commands/FlashATAPhysicalDriveFirmware.h"
#include "velk/commands/FlashPhysicalDriveFirmware.h"
#include "velk/commands/FlashSESFirmware.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/AttributeConstants.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace {

using namespace systemtest;
using Kind = sim::FaultAction::Kind;

// Each 512-byte block of the result differs from the one before it, so an image sent in the wrong
// order or at the wrong offset shows up as a mismatch. The term i * 7 taken mod 256 repeats every
// 256 bytes, and i >> 9 adds one more for each 512 bytes. For example, byte 512 is seed + 3584 +
// 1, and since 3584 is 14 * 256 that is seed + 1.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
    }
    return bytes;
}

// S-record text: `count` records of `dataBytes` data bytes each, every one
// followed by `lineEnd`.
std::string records(int count, int dataBytes, const std::string& lineEnd = "\r\n") {
    std::string text;
    char head[8];
    for (int i = 0; i < count; ++i) {
        // The count field is dataBytes + 5 written as two hex digits. With 250 data bytes this
        // gives "S3FF". The 8-byte head holds the four characters and the terminator.
        std::snprintf(head, sizeof head, "S3%02X", dataBytes + 5);
        text += head;
        // The body is 2 * (dataBytes + 5) copies of one digit that changes from record to record.
        // Only the lengths and the line ends matter to the tests. With 250 data bytes a record is
        // 4 + 510 characters, plus its line end.
        text += std::string(2 * (dataBytes + 5), static_cast<char>('0' + i % 10));
        text += lineEnd;
    }
    return text;
}

// Drive images of different sizes differ from their first byte on, so that
// no image is the start of another.
uint8_t driveSeed(size_t size) { return static_cast<uint8_t>(size % 251); }

// Copies the characters as they are, with no terminator, so an image's size is exactly
// text.size().
std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Reads three CDB bytes as one big-endian 24-bit number. At 3 this is WRITE BUFFER's buffer
// offset, and at 6 its parameter list length.
uint32_t field24(const std::vector<uint8_t>& cdb, size_t at) {
    return static_cast<uint32_t>(cdb[at] << 16 | cdb[at + 1] << 8 | cdb[at + 2]);
}

// The offset and length fields of each WRITE BUFFER logged.
std::vector<std::pair<uint32_t, uint32_t>> writeBuffers() {
    std::vector<std::pair<uint32_t, uint32_t>> sent;
    for (const sim::RequestRecord& r : requests()) {
        // Skips every logged request that is not WRITE BUFFER (opcode 0x3B), such as ATA
        // pass-through.
        if (!r.cdb.empty() && r.cdb[0] == 0x3B) {
            sent.emplace_back(field24(r.cdb, 3), field24(r.cdb, 6));
        }
    }
    return sent;
}

// Builds a fault match for WRITE BUFFER to one named device. As the tests use it, nth 0 matches
// every such send and a higher nth matches only that send, counting from 1.
sim::FaultMatch writeBufferTo(const std::string& target, unsigned nth = 0) {
    sim::FaultMatch match;
    match.target = target;
    match.opcode = 0x3B;
    match.nth = nth;
    return match;
}

// A SAS disk at 0:1:0, enclosure processors at 0:2:0 and 0:4:0, a SATA disk at 0:3:0.
class FirmwareDownloadMachine : public ::testing::Test {
protected:
    // 14336 is 3 * 4096 + 2048, so a 4096-byte chunking ends with one short piece.
    static constexpr size_t kDriveImageSize = 14336;  // three and a half chunks of 4096
    // 0x180 blocks of 512, so the image is 384 blocks or 196608 bytes.
    static constexpr size_t kAtaImageSize = 0x180 * 512;

    // Rebuilds the whole simulated adapter, so no image, revision or fault carries over from an
    // earlier test or case.
    void SetUp() override {
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("sas0", {0x1000, 0x0097, 0x1590, 0x00E4}, "plainsas");
        sim::ScsiDiskSettings settings;
        settings.identity = {"SIMVEND", "SIMDISK 1200", "A100", "S1MD0000001", 0x5000C5001234ABCDull};
        // Each disk image takes the revision "B" + size % 1000: 14336 gives "B336", 8192 gives
        // "B192" and 1000 gives "B0". The tests expect the disk to report that revision once the
        // matching image is saved. Each image is built with driveSeed, so no image starts the same
        // as another.
        for (size_t size : {kDriveImageSize, size_t{8192}, size_t{1000}}) {
            settings.images.push_back(
                sim::FirmwareImage::of(pattern(size, driveSeed(size)), "B" + std::to_string(size % 1000)));
        }
        disk = std::make_shared<sim::ScsiDisk>("disk0", settings);
        adapter->attach({0, 1, 0}, disk);

        sim::ScsiDiskSettings sata;
        // The full-size IDENTIFY image stands for "SATB0002" and the five-block image for
        // "SATB0003". The ATA tests expect exactly these revisions.
        sata.images = {sim::FirmwareImage::of(pattern(kAtaImageSize, 3), "SATB0002"),
                       sim::FirmwareImage::of(pattern(2560, 3), "SATB0003")};
        ataDisk = std::make_shared<sim::SatDisk>("sata0", sata,
                                                 sim::ata::Identity{"SIMSATA 480", "SAT000001", "SATA0001"});
        adapter->attach({0, 3, 0}, ataDisk);

        for (const char* name : {"enc0", "enc1"}) {
            // Both enclosures accept the same two images. The binary 8192-byte pattern with seed 5
            // stands for "2.00", and the 60-record S-record text for "3.00".
            std::vector<sim::FirmwareImage> images{sim::FirmwareImage::of(pattern(8192, 5), "2.00"),
                                                   sim::FirmwareImage::of(bytesOf(records(60, 250)), "3.00")};
            enclosures.push_back(std::make_shared<sim::EnclosureProcessor>(
                name, sim::scsi::Identity{"SIMVEND", "SIMENCL", "1.00", name, 0}, images));
        }
        adapter->attach({0, 2, 0}, enclosures[0]);
        adapter->attach({0, 4, 0}, enclosures[1]);
        storage->addObject("\\\\.\\Scsi0:", adapter);
        debugMessages(1);
    }
    void TearDown() override { plat::test::resetMachine(); }
    // Devices as built, for one case of a table.
    void freshMachine() {
        // SetUp appends to enclosures, so without this clear, enclosures[0] would still be the
        // device from before the rebuild.
        enclosures.clear();
        TearDown();
        SetUp();
    }

    std::shared_ptr<sim::ScsiDisk> disk;
    std::shared_ptr<sim::SatDisk> ataDisk;
    std::vector<std::shared_ptr<sim::EnclosureProcessor>> enclosures;
    // These device objects are built once per test and only name addresses. They stay valid when
    // freshMachine rebuilds the devices behind those addresses.
    ConcreteSCSIDevice sasDevice{plainDisk("SCSI:0:1:0")};
    ConcreteSCSIDevice ataDevice{plainDisk("SCSI:0:3:0")};
    ConcreteSCSIDevice enclosure0{plainDisk("SCSI:0:2:0")};
    ConcreteSCSIDevice enclosure1{plainDisk("SCSI:0:4:0")};
};

TEST_F(FirmwareDownloadMachine, DriveImageGoesInChunksAtTheirOffsetsAndActivates) {
    struct Case {
        size_t size;
        uint32_t chunk;
        std::vector<std::pair<uint32_t, uint32_t>> sent;
        std::string revision;
    };
    // Every piece but the last is full. 8192 splits into exactly two pieces with no empty third,
    // and 1000 fits in one short piece.
    const Case cases[] = {
        {kDriveImageSize, 4096, {{0, 4096}, {4096, 4096}, {8192, 4096}, {12288, 2048}}, "B336"},
        {8192, 4096, {{0, 4096}, {4096, 4096}}, "B192"},  // no empty last request
        {1000, 4096, {{0, 1000}}, "B0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        freshMachine();
        const std::vector<uint8_t> image = pattern(c.size, driveSeed(c.size));
        // Mode 7 with 4096-byte chunks. The checks that follow expect a timeout of 180 and that
        // the image is saved and its revision activated.
        FlashPhysicalDriveFirmware command(7, image.data(), static_cast<uint32_t>(image.size()), c.chunk, 0);
        EXPECT_EQ(command.GetTimeout(), 180u);
        ASSERT_TRUE(command.Send(sasDevice));
        EXPECT_EQ(writeBuffers(), c.sent);
        for (const sim::RequestRecord& r : requests()) {
            // Byte 1 carries the mode and byte 2 carries buffer ID 0. Every request the command
            // sent must have both.
            EXPECT_EQ(r.cdb[1], 0x07);
            EXPECT_EQ(r.cdb[2], 0x00);
        }
        EXPECT_EQ(disk->savedImage(), image);
        EXPECT_EQ(disk->identity().revision, c.revision);
    }
}

TEST_F(FirmwareDownloadMachine, DeferredDriveImageActivatesOnModeFifteenWithoutBuffer) {
    const std::vector<uint8_t> image = pattern(8192, driveSeed(8192));
    // Mode 14 saves the image without activating it, so the revision stays "A100" until the
    // mode-15 command. Because the chunk 0x8000 is larger than the image, it goes as one piece.
    FlashPhysicalDriveFirmware download(14, image.data(), 8192, 0x8000, 0);
    ASSERT_TRUE(download.Send(sasDevice));
    EXPECT_EQ(disk->identity().revision, "A100");
    // Activation carries no image. It is logged as a WRITE BUFFER with offset 0 and length 0, and
    // the request direction it uses is checked next.
    FlashPhysicalDriveFirmware activate(15, nullptr, 0, 0x8000, 0);
    ASSERT_TRUE(activate.Send(sasDevice));
    EXPECT_EQ(activate.GetRequest()->u32Direction, 5u);
    EXPECT_EQ(disk->identity().revision, "B192");
    EXPECT_EQ(writeBuffers(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 8192}, {0, 0}}));
}

// Block counts in COUNT (7:0) and LBA (7:0), block offsets in LBA (15:0).
TEST_F(FirmwareDownloadMachine, AtaDownloadCountsBlocksAndOffsets) {
    // The count and countHigh fields go to CDB bytes 6 and 8. The offset and offsetHigh fields go
    // to bytes 10 and 12.
    struct Piece {
        uint8_t count, countHigh, offset, offsetHigh;
    };
    struct Case {
        uint32_t mode;
        size_t size;
        uint32_t chunk;
        std::vector<Piece> pieces;
        std::string revision;
    };
    // Case 1 sends 384 blocks in chunks of 256 blocks. The first piece has count 0x100 at offset
    // 0, and the second has count 0x80 at offset 0x100. Case 2 sends five blocks in chunks of two,
    // as 2, 2 and 1 at block offsets 0, 2 and 4. Case 3, mode 7 with chunk 0, sends all 0x180
    // blocks at once.
    const Case cases[] = {
        {3, kAtaImageSize, 0x100 * 512, {{0x00, 0x01, 0x00, 0x00}, {0x80, 0x00, 0x00, 0x01}}, "SATB0002"},
        {3, 2560, 1024, {{2, 0, 0, 0}, {2, 0, 2, 0}, {1, 0, 4, 0}}, "SATB0003"},
        {7, kAtaImageSize, 0, {{0x80, 0x01, 0, 0}}, "SATB0002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        freshMachine();
        const std::vector<uint8_t> image = pattern(c.size, 3);
        FlashATAPhysicalDriveFirmware command(c.mode, image.data(), static_cast<uint32_t>(image.size()), c.chunk);
        ASSERT_TRUE(command.Send(ataDevice));
        const auto log = requests();
        ASSERT_EQ(log.size(), c.pieces.size());
        for (size_t i = 0; i < log.size(); ++i) {
            const std::vector<uint8_t>& cdb = log[i].cdb;
            // Each request is an ATA PASS-THROUGH(16). It carries the subcommand in features byte
            // 4 and DOWNLOAD MICROCODE (0x92) as its command in byte 14.
            EXPECT_EQ(cdb[0], 0x85);
            EXPECT_EQ(cdb[4], c.mode);
            EXPECT_EQ(cdb[14], 0x92);
            EXPECT_EQ(cdb[6], c.pieces[i].count);
            EXPECT_EQ(cdb[8], c.pieces[i].countHigh);
            EXPECT_EQ(cdb[10], c.pieces[i].offset);
            EXPECT_EQ(cdb[12], c.pieces[i].offsetHigh);
            // Each piece's data length must equal its 16-bit block count times 512.
            EXPECT_EQ(log[i].dataOut.length, (cdb[6] | cdb[8] << 8) * 512u);
        }
        EXPECT_EQ(ataDisk->ataIdentity().firmware, c.revision);
    }
}

// Subcommand 14 saves the five-block image without activating it, so the firmware stays
// "SATA0001". Subcommand 15 then activates it with a block count of 0 and no data.
TEST_F(FirmwareDownloadMachine, AtaDeferredImageActivatesOnSubcommandFifteen) {
    const std::vector<uint8_t> image = pattern(2560, 3);
    FlashATAPhysicalDriveFirmware download(14, image.data(), 2560, 1024);
    ASSERT_TRUE(download.Send(ataDevice));
    EXPECT_EQ(ataDisk->ataIdentity().firmware, "SATA0001");
    FlashATAPhysicalDriveFirmware activate(15, nullptr, 0, 0);
    ASSERT_TRUE(activate.Send(ataDevice));
    EXPECT_EQ(activate.GetRequest()->u32Direction, 2u);
    EXPECT_EQ(requests().back().cdb[6], 0);
    EXPECT_EQ(ataDisk->ataIdentity().firmware, "SATB0003");
}

// Each case must fail inside the command, before any request reaches a device. It must leave 87 as
// the low-level status and publish a communication error.
TEST_F(FirmwareDownloadMachine, RefusedDownloadsSendNothingAndCarryStatus87) {
    const std::vector<uint8_t> image = pattern(4096, 1);
    // This text has three line ends before its first record, which is one case the refusal table
    // below expects.
    const std::vector<uint8_t> text = bytesOf("\r\n\nS00600004844521B\r\n");
    const std::vector<uint8_t> blank = bytesOf("\r\n");
    const uint8_t* data = image.data();
    struct Case {
        const char* what;
        std::function<std::unique_ptr<ScsiCommand>()> make;
        ConcreteSCSIDevice* device;
    };
    // All the lambdas capture image, text and blank by reference, and they run within this scope.
    // The refusals cover a mode the command doesn't take, chunk 0 in a chunked mode, a length past
    // the 24-bit field, an empty chunked image, malformed S-record text, and ATA sizes or chunks
    // that aren't whole 512-byte blocks or exceed 0xFFFF blocks.
    const Case cases[] = {
        {"drive mode 2", [&] { return std::make_unique<FlashPhysicalDriveFirmware>(2, data, 4096, 4096, 0); }, &sasDevice},
        {"drive chunk 0", [&] { return std::make_unique<FlashPhysicalDriveFirmware>(7, data, 4096, 0, 0); }, &sasDevice},
        {"drive past 24 bits", [&] { return std::make_unique<FlashPhysicalDriveFirmware>(5, data, 0x1000000, 0, 0); }, &sasDevice},
        {"drive empty chunked", [&] { return std::make_unique<FlashPhysicalDriveFirmware>(7, nullptr, 0, 4096, 0); }, &sasDevice},
        {"enclosure mode 4", [&] { return std::make_unique<FlashSESFirmware>(4, data, 4096, 4096, 0); }, &enclosure0},
        {"enclosure mode 0x105", [&] { return std::make_unique<FlashSESFirmware>(0x105, data, 4096, 4096, 0); }, &enclosure0},
        {"enclosure chunk 0", [&] { return std::make_unique<FlashSESFirmware>(14, data, 4096, 0, 0); }, &enclosure0},
        {"enclosure past 24 bits", [&] { return std::make_unique<FlashSESFirmware>(5, data, 0x1000000, 0, 0); }, &enclosure0},
        {"S-records after three line ends", [&] { return std::make_unique<FlashSESFirmware>(0x107, text.data(), static_cast<uint32_t>(text.size()), 0, 0); }, &enclosure0},
        {"S-records of line ends only", [&] { return std::make_unique<FlashSESFirmware>(0x10E, blank.data(), 2, 0, 0); }, &enclosure0},
        {"S-records of binary", [&] { return std::make_unique<FlashSESFirmware>(0x107, data, 4096, 0, 0); }, &enclosure0},
        {"ATA mode 1", [&] { return std::make_unique<FlashATAPhysicalDriveFirmware>(1, data, 4096, 4096); }, &ataDevice},
        {"ATA partial block", [&] { return std::make_unique<FlashATAPhysicalDriveFirmware>(7, data, 1000, 0); }, &ataDevice},
        {"ATA chunk of partial blocks", [&] { return std::make_unique<FlashATAPhysicalDriveFirmware>(3, data, 4096, 1000); }, &ataDevice},
        {"ATA chunk 0", [&] { return std::make_unique<FlashATAPhysicalDriveFirmware>(14, data, 4096, 0); }, &ataDevice},
        {"ATA past 0xFFFF blocks", [&] { return std::make_unique<FlashATAPhysicalDriveFirmware>(7, data, 0x10000 * 512, 0); }, &ataDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the log is cleared between cases. A refused command sends nothing, so the devices
        // need no rebuild.
        plat::test::requestLog().clear();
        const std::unique_ptr<ScsiCommand> command = c.make();
        Core::OperationReturn result;
        EXPECT_FALSE(SendCommandAndPublishStatus(*command, *c.device, result));
        EXPECT_TRUE(requests().empty());
        EXPECT_EQ(command->GetLowLevelStatus(), 87);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_LOW_LEVEL_STATUS), "87");
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_COMMUNICATION_ERROR);
    }
}

// Pieces end at the first record boundary at or after 11264 bytes.
TEST_F(FirmwareDownloadMachine, SRecordImageGoesInPiecesAtRecordBoundaries) {
    const std::string whole = records(60, 250);  // records of 514 bytes with CR LF: 516 each
    const uint32_t size = static_cast<uint32_t>(whole.size());
    const std::pair<uint32_t, uint32_t> first{0, 22 * 516};  // 21 records make 10836, below 11264
    struct Case {
        const char* what;
        std::string text;
        bool sent;
        int32_t lowLevelStatus;
        std::vector<std::pair<uint32_t, uint32_t>> pieces;
    };
    // The whole text is 60 * 516 = 30960 bytes, sent as 22, 22 and 16 records. The last piece is
    // 30960 - 22704 = 8256 bytes. Trailing line ends and 0x1A filler are accepted but never sent.
    // A bad tail fails with 87 only after the first two pieces have gone out.
    const Case cases[] = {
        {"whole", whole, true, 0, {first, {22 * 516, 22 * 516}, {44 * 516, size - 44 * 516}}},
        {"with trailing line ends and filler", whole + "\r\n \x1A", true, 0,
         {first, {22 * 516, 22 * 516}, {44 * 516, size - 44 * 516}}},
        {"with a corrupt tail", whole + "\r\nX", false, 87, {first, {22 * 516, 22 * 516}}},
        {"with a record past the end", whole + "S3FF0000", false, 87, {first, {22 * 516, 22 * 516}}},
        // The pieces keep their places in the image; this enclosure takes a
        // download only from offset 0, so it refuses the first.
        {"after CR LF", "\r\n" + whole, false, 0, {{2, 22 * 516}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshMachine();
        const std::vector<uint8_t> image = bytesOf(c.text);
        // The mode here is 0x107, but the check below expects only its low byte, 0x07, in CDB byte
        // 1. The 4096 chunk size does not set the piece lengths.
        FlashSESFirmware command(0x107, image.data(), static_cast<uint32_t>(image.size()), 4096, 0);
        EXPECT_EQ(command.Send(enclosure0), c.sent);
        EXPECT_EQ(command.GetLowLevelStatus(), c.lowLevelStatus);
        EXPECT_EQ(writeBuffers(), c.pieces);
        for (const sim::RequestRecord& r : requests()) {
            EXPECT_EQ(r.cdb[1], 0x07);
        }
        // The revision changes only when the whole download succeeded. Any refusal, by the command
        // or by the device, leaves "1.00".
        EXPECT_EQ(enclosures[0]->identity().revision, c.sent ? "3.00" : "1.00");
        if (c.sent) {
            EXPECT_EQ(enclosures[0]->savedImage(), bytesOf(whole));
        }
    }
}

TEST_F(FirmwareDownloadMachine, EnclosureRetriesUnitAttentionTenTimesAndKeepsTheInformation) {
    sim::FaultAction unitAttention;
    unitAttention.kind = Kind::CheckCondition;
    unitAttention.sense.key = sim::scsi::kUnitAttention;
    unitAttention.sense.asc = 0x29;
    unitAttention.sense.information = 0x12345678;
    struct Case {
        unsigned nth;
        bool sent;
        size_t requests;
    };
    // With nth 1, only the first send meets UNIT ATTENTION, so one retry succeeds after 2
    // requests. With nth 0, every send meets it, so the first try plus 10 retries give 11 requests
    // and the command fails.
    for (const Case& c : {Case{1, true, 2}, Case{0, false, 11}}) {
        SCOPED_TRACE(c.nth);
        freshMachine();
        inject(writeBufferTo("enc0", c.nth), unitAttention);
        const std::vector<uint8_t> image = pattern(8192, 5);
        FlashSESFirmware command(5, image.data(), 8192, 4096, 0);
        EXPECT_EQ(command.Send(enclosure0), c.sent);
        EXPECT_EQ(requests().size(), c.requests);
        std::vector<std::string> lines;
        // Expects one retry message per send that met UNIT ATTENTION. The failing case therefore
        // expects 11 messages, including one after the eleventh send, even though no twelfth send
        // follows.
        for (unsigned u = 1; u < c.requests + (c.sent ? 0 : 1); ++u) {
            lines.push_back("Unit Attention " + std::to_string(u) + " Retrying Command");
        }
        EXPECT_EQ(debugMessages(1), lines);
        // When the command fails, it keeps the sense key and the information field from the last
        // UNIT ATTENTION. When a retry succeeds, both read as 0.
        EXPECT_EQ(command.GetSenseInformation(), c.sent ? 0u : 0x12345678u);
        EXPECT_EQ(command.GetSenseKey(), c.sent ? 0 : sim::scsi::kUnitAttention);
        EXPECT_EQ(enclosures[0]->identity().revision, c.sent ? "2.00" : "1.00");
    }
}

TEST_F(FirmwareDownloadMachine, EnclosureWaitsOutTaskSetFullOnTheClock) {
    plat::test::VirtualClockScope clock;
    sim::FaultAction full;
    full.kind = Kind::TaskSetFull;
    full.tries = 3;
    inject(writeBufferTo("enc0", 2), full);  // the second chunk's first three sends
    const std::vector<uint8_t> image = pattern(8192, 5);
    FlashSESFirmware command(7, image.data(), 8192, 4096, 0);
    // Inside VirtualClockScope, the pauses advance GetTickCount64 by exact amounts, so the elapsed
    // time can be compared for equality.
    const ULONGLONG start = GetTickCount64();
    ASSERT_TRUE(command.Send(enclosure0));
    // A pause after each of the two full chunks and one per retry.
    EXPECT_EQ(GetTickCount64() - start, 5u * 50);
    EXPECT_EQ(writeBuffers(), (std::vector<std::pair<uint32_t, uint32_t>>{
                                  {0, 4096}, {4096, 4096}, {4096, 4096}, {4096, 4096}, {4096, 4096}}));
    EXPECT_EQ(debugMessages(1), (std::vector<std::string>{"Queue Full 1 Retrying Command",
                                                          "Queue Full 2 Retrying Command",
                                                          "Queue Full 3 Retrying Command"}));
    EXPECT_EQ(enclosures[0]->savedImage(), image);
}

TEST_F(FirmwareDownloadMachine, EnclosureGivesUpAfterTwelveThousandTaskSetFulls) {
    plat::test::VirtualClockScope clock;
    sim::FaultAction full;
    full.kind = Kind::TaskSetFull;
    // 20000 failures is more than the command's retry limit, so every send it makes meets TASK SET
    // FULL.
    full.tries = 20000;
    inject(writeBufferTo("enc0"), full);
    plat::test::requestLog().keepLast(12001);  // every send is counted below
    const std::vector<uint8_t> image = pattern(8192, 5);
    // Mode 5 with chunk 0 makes each try a single WRITE BUFFER of the whole image. That makes
    // 12001 requests: one first try plus 12000 retries.
    FlashSESFirmware command(5, image.data(), 8192, 0, 0);
    EXPECT_FALSE(command.Send(enclosure0));
    EXPECT_EQ(requests().size(), 12001u);
    // 0x28 is the SCSI status TASK SET FULL. The command keeps the last status it received after
    // giving up.
    EXPECT_EQ(command.GetScsiStatus(), 0x28);
    // As with UNIT ATTENTION, one message is logged per failed send, including the last.
    EXPECT_EQ(debugMessages(1).size(), 12001u);
}

// Flashes an enclosure with an image in chunks of 4096 bytes, mode 7.
struct Flasher {
    ConcreteSCSIDevice* device;
    const std::vector<uint8_t>* image;
    bool sent = false;
    bool killed = false;

    // The signature matches a CreateThread start routine, and self must point to a Flasher that
    // outlives the thread. If Send ends by an exception, killed is set and sent stays false. The
    // kill test below expects killed after it ends the thread.
    static DWORD run(void* self) {
        auto& f = *static_cast<Flasher*>(self);
        try {
            FlashSESFirmware command(7, f.image->data(), static_cast<uint32_t>(f.image->size()), 4096, 0);
            f.sent = command.Send(*f.device);
        } catch (...) {
            f.killed = true;
        }
        return 0;
    }
};

// Each chunk send holds the process-wide chunk lock: with every send taking a
// second, the four chunks of two parallel downloads take four seconds.
TEST_F(FirmwareDownloadMachine, ParallelEnclosureDownloadsTakeTurnsPerChunk) {
    plat::test::VirtualClockScope clock;
    sim::FaultAction slow;
    slow.kind = Kind::Delay;
    slow.milliseconds = 1000;
    // The match sets only the opcode, so every WRITE BUFFER to either enclosure waits 1000 ms.
    sim::FaultMatch everyWriteBuffer;
    everyWriteBuffer.opcode = 0x3B;
    inject(everyWriteBuffer, slow);
    const std::vector<uint8_t> image = pattern(8192, 5);
    const ULONGLONG start = GetTickCount64();
    // Each flasher sends two 4096-byte chunks of the same image to its own enclosure, so four
    // sends in all.
    Flasher flashers[2] = {{&enclosure0, &image}, {&enclosure1, &image}};
    HANDLE threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = CreateThread(nullptr, 0, Flasher::run, &flashers[i], 0, nullptr);
    }
    // Joins both threads before the checks. The flashers and the image they point to are locals,
    // so they must outlive the threads.
    for (HANDLE thread : threads) {
        ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        CloseHandle(thread);
    }
    EXPECT_TRUE(flashers[0].sent);
    EXPECT_TRUE(flashers[1].sent);
    EXPECT_GE(GetTickCount64() - start, 4000u);
    const auto log = requests();
    ASSERT_EQ(log.size(), 4u);
    // Each logged send must start at least 1000 ms after the one before. This holds only if no two
    // chunk sends overlap, across both downloads.
    for (size_t i = 1; i < log.size(); ++i) {
        EXPECT_GE(log[i].timeMs, log[i - 1].timeMs + 1000);
    }
    EXPECT_EQ(enclosures[0]->savedImage(), image);
    EXPECT_EQ(enclosures[1]->savedImage(), image);
}

} // namespace

namespace {

// A thread killed while it waits out TASK SET FULL under the chunk lock
// leaves the lock free for the next download.
TEST_F(FirmwareDownloadMachine, AKilledDownloadReleasesTheChunkLock) {
    plat::test::VirtualClockScope clock;
    sim::FaultAction full;
    full.kind = Kind::TaskSetFull;
    // The fault outlasts any number of retries the command makes, so the thread is still retrying
    // under the chunk lock when it is ended.
    full.tries = 1000000;
    inject(writeBufferTo("enc0"), full);
    const std::vector<uint8_t> image = pattern(8192, 5);
    Flasher stuck{&enclosure0, &image};
    HANDLE thread = CreateThread(nullptr, 0, Flasher::run, &stuck, 0, nullptr);
    // On the virtual clock, this gives the stuck thread time to enter its TASK SET FULL retries
    // before it is ended.
    Sleep(1000);
    ASSERT_TRUE(TerminateThread(thread, 1));
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_TRUE(stuck.killed);

    // The fault matches only "enc0", so this download to enclosure1 meets no fault. It can finish
    // only if the killed thread released the chunk lock.
    FlashSESFirmware command(7, image.data(), 8192, 4096, 0);
    EXPECT_TRUE(command.Send(enclosure1));
    EXPECT_EQ(enclosures[1]->savedImage(), image);
}

} // namespace
