// The SCSI command family sent through plain SCSI pass-through to simulated
// disks: the command blocks they send, what they leave in the caller's
// buffers, the sense they decode and the arguments they refuse unsent.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/long_identification_page.h"
#include "transport_fixture.h"
#include "velk/commands/CISSScan.h"
#include "velk/commands/SCSIIdentify.h"
#include "velk/commands/SCSIModeSense.h"
#include "velk/commands/SCSIRead.h"
#include "velk/commands/SCSIReadCapacity.h"
#include "velk/commands/SCSIReadVPDPage.h"
#include "velk/commands/SCSIReportSupportedOpCodes.h"
#include "velk/commands/SCSIRequestSense.h"
#include "velk/commands/SCSISanitize.h"
#include "velk/commands/VPDPage83.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace {

using namespace systemtest;
using Bytes = std::vector<uint8_t>;
using Kind = sim::FaultAction::Kind;

constexpr uint64_t kBlocks = 2344225968ull;

// A command of the family with its protected status fields in view.
template <typename Command>
struct Exposed : Command {
    using Command::Command;
    Bytes specific() const { return Bytes(this->bSenseKeySpecific, this->bSenseKeySpecific + 3); }
    bool reached() const { return this->bDeviceReached; }
};

// Disk 0:1:0 reports fixed-format sense and takes overwrite, block erase and
// cryptographic erase sanitize; disk 0:2:0 reports descriptor-format sense
// and takes no sanitize.
class ScsiCommands : public ::testing::Test {
protected:
    void SetUp() override {
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("sas0", {0x1000, 0x0097, 0x1590, 0x00E4}, "plainsas");
        sim::ScsiDiskSettings settings;
        settings.identity = {"SIMVEND", "SIMDISK 1200", "A100", "S1MD0000001", 0x5000C5001234ABCDull};
        settings.blocks = kBlocks;
        settings.sanitizeActions = {1, 2, 3};
        disk0 = std::make_shared<sim::ScsiDisk>("disk0", settings);
        adapter->attach({0, 1, 0}, disk0);
        settings.identity.serial = "S1MD0000002";
        settings.senseFormat = sim::scsi::SenseFormat::Descriptor;
        settings.sanitizeActions = {};
        adapter->attach({0, 2, 0}, std::make_shared<sim::ScsiDisk>("disk1", settings));
        storage->addObject("\\\\.\\Scsi0:", adapter);
    }
    void TearDown() override { plat::test::resetMachine(); }

    std::shared_ptr<sim::ScsiDisk> disk0;
    ConcreteSCSIDevice disk{plainDisk()};
    ConcreteSCSIDevice descriptorDisk{plainDisk("SCSI:0:2:0")};
};

// Writes one 512-byte block of `fill` with a caller-built WRITE(16).
bool writeBlock(SCSIDevice& device, uint64_t lba, uint8_t fill) {
    ScsiCommand write;
    Bytes data(512, fill);
    uint8_t cdb[16] = {0x8A};
    for (int i = 0; i < 8; ++i) {
        cdb[2 + i] = static_cast<uint8_t>(lba >> (8 * (7 - i)));
    }
    cdb[13] = 1;
    auto& r = *write.GetRequest();
    r.u32Direction = 2;
    r.pCdb = cdb;
    r.u8CdbLength = sizeof cdb;
    r.pData = data.data();
    r.u32DataLength = 512;
    return write.Send(device);
}

TEST_F(ScsiCommands, EachCommandSendsItsCommandBlock) {
    Bytes buffer(1024, 0xEE);
    uint8_t* b = buffer.data();
    VolumeIdentification::Result volume{};
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ScsiCommand>()> make;
        Bytes cdb;
        uint32_t transfer;
        bool ok;
        Bytes dataOut = {};
    };
    const std::vector<Case> cases = {
        // A disk does not take the controller's rescan.
        {"controller rescan", [&] { return std::make_unique<CISSScan>(); }, {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0, false},
        {"identify 36", [&] { return std::make_unique<SCSIIdentify>(b, 36); }, {0x12, 0, 0, 0, 36, 0}, 36, true},
        {"identify 256", [&] { return std::make_unique<SCSIIdentify>(b, 256); }, {0x12, 0, 0, 0, 0, 0}, 256, true},
        {"vpd 0 of 96", [&] { return std::make_unique<SCSIReadVPDPage>(b, 96, 0x00); },
         {0x12, 1, 0x00, 0, 96, 0}, 96, true},
        {"vpd 0x80 of 256", [&] { return std::make_unique<SCSIReadVPDPage>(b, 256, 0x80); },
         {0x12, 1, 0x80, 0, 0, 0}, 256, true},
        {"vpd 0x80", [&] { return std::make_unique<VPDPage80>(b); }, {0x12, 1, 0x80, 0, 0xFF, 0}, 255, true},
        {"vpd 0x83", [&] { return std::make_unique<VPDPage83>(); }, {0x12, 1, 0x83, 0, 0x9D, 0}, 157, true},
        {"vpd 0x86", [&] { return std::make_unique<VPDPage86>(b); }, {0x12, 1, 0x86, 0, 0x40, 0}, 64, true},
        {"vpd 0xD0", [&] { return std::make_unique<VPDPageD0>(b); }, {0x12, 1, 0xD0, 0, 0x3C, 0}, 60, true},
        // No NAA 6 designator on the disk: false for the zeroed result.
        {"volume identification", [&] { return std::make_unique<VolumeIdentification>(&volume); },
         {0x12, 1, 0x83, 0, 0x9D, 0}, 157, false},
        {"mode sense", [&] { return std::make_unique<SCSIModeSense>(b, 300, 0x08, 0x00); },
         {0x5A, 0x08, 0x08, 0, 0, 0, 0, 0x01, 0x2C, 0}, 300, true},
        {"read capacity 10", [&] { return std::make_unique<SCSIReadCapacity10>(0, b); },
         {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, true},
        // The disk takes an address only with PMI set.
        {"read capacity 10 with an address", [&] { return std::make_unique<SCSIReadCapacity10>(0x01020304, b); },
         {0x25, 0, 1, 2, 3, 4, 0, 0, 0, 0}, 8, false},
        {"read capacity 16", [&] { return std::make_unique<SCSIReadCapacity16>(0, b); },
         {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}, 32, true},
        {"read capacity 16 with an address",
         [&] { return std::make_unique<SCSIReadCapacity16>(0x0102030405060708ull, b); },
         {0x9E, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0x20, 0, 0}, 32, false},
        {"read 10", [&] { return std::make_unique<SCSIRead10>(0x00ABCDEF, b, 1024); },
         {0x28, 0, 0x00, 0xAB, 0xCD, 0xEF, 0, 0, 2, 0}, 1024, true},
        {"read 16", [&] { return std::make_unique<SCSIRead16>(0x0000000082030405ull, b, 1024, 512); },
         {0x88, 0, 0, 0, 0, 0, 0x82, 3, 4, 5, 0, 0, 0, 2, 0, 0}, 1024, true},
        {"request sense 18", [&] { return std::make_unique<SCSIRequestSense>(b, 18); }, {0x03, 0, 0, 0, 18, 0}, 18,
         true},
        {"request sense 256", [&] { return std::make_unique<SCSIRequestSense>(b, 256); }, {0x03, 0, 0, 0, 0, 0}, 256,
         true},
        {"sanitize overwrite", [&] { return std::make_unique<SCSISanitize>(b, 16, 0x01, 1); },
         {0x48, 0xA1, 0, 0, 0, 0, 0, 0, 8, 0}, 8, true, {0x01, 0, 0, 0x04, 0, 0, 0, 0}},
        {"sanitize block erase", [&] { return std::make_unique<SCSISanitize>(b, 16, 0x02, 0); },
         {0x48, 0x82, 0, 0, 0, 0, 0, 0, 0, 0}, 0, true},
        {"sanitize cryptographic erase", [&] { return std::make_unique<SCSISanitize>(b, 16, 0x03, 1); },
         {0x48, 0xA3, 0, 0, 0, 0, 0, 0, 0, 0}, 0, true},
        {"sanitize exit failure mode", [&] { return std::make_unique<SCSISanitize>(b, 16, 0x1F, 0); },
         {0x48, 0x9F, 0, 0, 0, 0, 0, 0, 0, 0}, 0, true},
        {"report supported operation codes",
         [&] { return std::make_unique<SCSIReportSupportedOpCodes>(b, 512, 0x48, 0x03, 0x02); },
         {0xA3, 0x0C, 0x02, 0x48, 0, 0x03, 0, 0, 0x02, 0, 0, 0}, 512, true},
    };
    for (const Case& c : cases) {
        plat::test::requestLog().clear();
        const auto command = c.make();
        EXPECT_EQ(command->Send(disk), c.ok) << c.name;
        const auto log = requests();
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_EQ(log[0].cdb, c.cdb) << c.name;
        EXPECT_EQ(log[0].transferLength, c.transfer) << c.name;
        EXPECT_EQ(log[0].dataOut.head, c.dataOut) << c.name;
    }
}

// An allocation length of 0 brings no data: the caller's 256 bytes stay.
TEST_F(ScsiCommands, A256ByteReadAsksForNothing) {
    Bytes buffer(256, 0xEE);
    SCSIIdentify identify(buffer.data(), 256);
    SCSIReadVPDPage vpd(buffer.data(), 256, 0x80);
    SCSIRequestSense sense(buffer.data(), 256);
    for (ScsiCommand* command : {static_cast<ScsiCommand*>(&identify), static_cast<ScsiCommand*>(&vpd),
                                 static_cast<ScsiCommand*>(&sense)}) {
        plat::test::requestLog().clear();
        EXPECT_TRUE(command->Send(disk));
        EXPECT_EQ(requests().at(0).dataIn.length, 0u);
        EXPECT_EQ(buffer, Bytes(256, 0xEE));
    }
}

TEST_F(ScsiCommands, ReadCapacityConvertsToHostOrder) {
    uint8_t ten[8] = {};
    ASSERT_TRUE(SCSIReadCapacity10(0, ten).Send(disk));
    uint32_t words[2];
    std::memcpy(words, ten, sizeof words);
    EXPECT_EQ(words[0], kBlocks - 1);
    EXPECT_EQ(words[1], 512u);

    uint8_t sixteen[32] = {};
    ASSERT_TRUE(SCSIReadCapacity16(0, sixteen).Send(disk));
    uint64_t last = 0;
    uint32_t length = 0;
    std::memcpy(&last, sixteen, sizeof last);
    std::memcpy(&length, sixteen + 8, sizeof length);
    EXPECT_EQ(last, kBlocks - 1);
    EXPECT_EQ(length, 512u);

    // A failed read leaves what the transport left, unconverted.
    uint8_t refused[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(SCSIReadCapacity10(7, refused).Send(disk));
    EXPECT_EQ(Bytes(refused, refused + 8), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
}

// READ(10) asks for whole blocks while the transfer is the byte length;
// sanitize leaves the disk erased.
TEST_F(ScsiCommands, ReadsWhatWasWrittenUntilSanitized) {
    ASSERT_TRUE(writeBlock(disk, 0x40, 0x5A));
    Bytes buffer(700, 0xEE);
    plat::test::requestLog().clear();
    ASSERT_TRUE(SCSIRead10(0x40, buffer.data(), 700).Send(disk));
    EXPECT_EQ(requests().at(0).cdb[8], 1);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 512), Bytes(512, 0x5A));

    Bytes sixteen(1024, 0xEE);
    ASSERT_TRUE(SCSIRead16(0x3F, sixteen.data(), 1024, 512).Send(disk));
    EXPECT_EQ(Bytes(sixteen.begin(), sixteen.begin() + 512), Bytes(512, 0));
    EXPECT_EQ(Bytes(sixteen.begin() + 512, sixteen.end()), Bytes(512, 0x5A));

    ASSERT_TRUE(SCSISanitize(nullptr, 0, 0x03, 0).Send(disk));
    ASSERT_TRUE(SCSIRead16(0x40, sixteen.data(), 512, 512).Send(disk));
    EXPECT_EQ(Bytes(sixteen.begin(), sixteen.begin() + 512), Bytes(512, 0));
}

// The disk's sanitize support as REPORT SUPPORTED OPERATION CODES and its
// sanitize information page give it.
TEST_F(ScsiCommands, SanitizeSupportIsReportedPerServiceAction) {
    Bytes reply(512, 0xEE);
    ASSERT_TRUE(SCSIReportSupportedOpCodes(reply.data(), 512, 0x48, 0x03, 0x02).Send(disk));
    EXPECT_EQ(reply[1] & 0x07, 3);     // supported as the standard says
    EXPECT_EQ(reply[4], 0x48);         // usage data: the opcode,
    EXPECT_EQ(reply[5], 0xA3);         // AUSE and the service action
    ASSERT_TRUE(SCSIReportSupportedOpCodes(reply.data(), 512, 0x48, 0x03, 0x02).Send(descriptorDisk));
    EXPECT_EQ(reply[1] & 0x07, 1);     // not supported

    Bytes page(60, 0xEE);
    ASSERT_TRUE(VPDPageD0(page.data()).Send(disk));
    EXPECT_EQ(page[1], 0xD0);
    EXPECT_EQ(page[3], 0x38);
    EXPECT_EQ(page[42], 0x0E);
    EXPECT_FALSE(VPDPageD0(page.data()).Send(descriptorDisk));

    Exposed<SCSISanitize> unsupported(nullptr, 0, 0x02, 0);
    EXPECT_FALSE(unsupported.Send(descriptorDisk));
    EXPECT_EQ(unsupported.GetSenseKey(), 5);
    EXPECT_EQ(unsupported.GetASC(), 0x20);
}

TEST_F(ScsiCommands, DeviceIdentificationListsTheDesignators) {
    VPDPage83 page;
    ASSERT_TRUE(page.Send(disk));
    std::vector<VPDPage83::Designator> designators(page.begin(), page.end());
    ASSERT_EQ(designators.size(), 2u);
    EXPECT_EQ(designators[0].codeSet, 1);
    EXPECT_EQ(designators[0].designatorType, 3);
    EXPECT_EQ(designators[0].designatorLength, 8);
    EXPECT_EQ(designators[0].identifier, std::string_view("\x50\x00\xC5\x00\x12\x34\xAB\xCD", 8));
    EXPECT_EQ(designators[1].codeSet, 2);
    EXPECT_EQ(designators[1].designatorType, 1);
    EXPECT_EQ(designators[1].identifier.substr(0, 8), "SIMVEND ");
    EXPECT_EQ(designators[1].identifier.substr(24), "S1MD0000001");

    // A failed send empties the list.
    inject(sim::FaultMatch{}, systemError(31));
    EXPECT_FALSE(page.Send(disk));
    EXPECT_EQ(page.begin(), page.end());

    VolumeIdentification::Result volume;
    std::memset(&volume, 0x00, sizeof volume);
    volume.vendor[0] = 0x77;
    EXPECT_FALSE(VolumeIdentification(&volume).Send(disk));
    EXPECT_EQ(volume.vendor[0], 0x77);
}

// A designator is listed only when its identifier lies wholly inside the
// page length the header announces.
TEST_F(ScsiCommands, DeviceIdentificationStopsAtADesignatorPastThePage) {
    struct Case {
        uint8_t pageLength;
        size_t listed;
    };
    for (const Case c : {Case{20, 2}, Case{19, 1}, Case{11, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.pageLength));
        // An NAA designator of 8 bytes, then a vendor designator of 4.
        const Bytes page = {0x00, 0x83, 0x00, c.pageLength, 0x01, 0x03, 0x00, 0x08, 0x50, 0x00, 0xC5, 0x00,
                            0x12, 0x34, 0xAB, 0xCD, 0x02, 0x01, 0x00, 0x04, 'A', 'B', 'C', 'D'};
        sim::scsi::RawReplies raw;
        raw.vpdPages[0x83] = page;
        disk0->setRawReplies(raw);
        VPDPage83 read;
        ASSERT_TRUE(read.Send(disk));
        const std::vector<VPDPage83::Designator> designators(read.begin(), read.end());
        EXPECT_EQ(designators.size(), c.listed);
        if (c.listed == 2) {
            EXPECT_EQ(designators[1].identifier, "ABCD");
        }
    }
}

// A page of 200 bytes is read again whole after the first 157, and is whole
// only when that second read is. When it fails (a UNIT ATTENTION, as after a
// reset) or comes back cut, the page read fails with its statuses: nothing
// of the first reply is listed, though its 157 bytes held three whole
// designators and the NAA 6 identifier, and the volume gets no identifier.
TEST_F(ScsiCommands, ALongIdentificationPageIsWholeOnlyWhenItsSecondReadIs) {
    const std::string naaDigits = "6000C50012340ABCD000000000000001";
    const Bytes naa = testsupport::identification::Hex(naaDigits);
    sim::scsi::RawReplies raw;
    raw.vpdPages[0x83] = testsupport::NaaFirstIdentificationPage(naaDigits);
    disk0->setRawReplies(raw);

    sim::FaultMatch secondRead;
    secondRead.command = "INQUIRY";
    secondRead.nth = 2;
    struct Case {
        const char* name;
        std::optional<sim::FaultAction> fault;  // on the second read
        uint32_t moved;                          // by the second read
        uint8_t senseKey;
    };
    const Case cases[] = {
        {"second read answered", std::nullopt, 200, 0},
        {"second read a unit attention", unitAttention(), 0, sim::scsi::kUnitAttention},
        {"second read one byte short", shortAnswer(1), 199, 0},
        {"second read three bytes short", shortAnswer(3), 197, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool whole = !c.fault;
        plat::test::faults().clear();
        if (c.fault) inject(secondRead, *c.fault);
        plat::test::requestLog().clear();
        VPDPage83 read;
        EXPECT_EQ(read.Send(disk), whole);
        EXPECT_EQ(read.GetSenseKey(), c.senseKey);
        const std::vector<VPDPage83::Designator> designators(read.begin(), read.end());
        ASSERT_EQ(designators.size(), whole ? 5u : 0u);
        if (whole) {
            EXPECT_EQ(designators[0].identifier,
                      std::string_view(reinterpret_cast<const char*>(naa.data()), naa.size()));
        }
        const auto log = requests();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].transferLength, 157u);
        EXPECT_EQ(log[1].transferLength, 200u);
        EXPECT_EQ(log[1].fault.empty(), whole) << "the fault acted on the second read";
        EXPECT_EQ(log[1].dataIn.length, c.moved);

        plat::test::faults().clear();
        if (c.fault) inject(secondRead, *c.fault);
        VolumeIdentification::Result volume{};
        EXPECT_EQ(VolumeIdentification(&volume).Send(disk), whole);
        EXPECT_EQ(Bytes(volume.identifier, volume.identifier + 16), whole ? naa : Bytes(16, 0));
    }
}

// A reply that did not move the end of its own length field (INQUIRY's
// additional length, byte 4; a page's length, bytes 2-3) tells nothing of
// what it holds: the length the read asked for stands in, and the read,
// moved short of it, fails. The same read moved whole succeeds.
TEST_F(ScsiCommands, AReadShortOfItsLengthFieldFails) {
    Bytes buffer(256, 0);
    uint8_t* b = buffer.data();
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ScsiCommand>()> make;
        uint32_t keep;  // the bytes the device moves
    };
    const std::vector<Case> cases = {
        {"standard data, 2 bytes", [&] { return std::make_unique<SCSIIdentify>(b, 96); }, 2},
        {"standard data, 4 bytes", [&] { return std::make_unique<SCSIIdentify>(b, 96); }, 4},
        {"page list, 2 bytes", [&] { return std::make_unique<SCSIReadVPDPage>(b, 96, 0x00); }, 2},
        {"serial page, 3 bytes", [&] { return std::make_unique<VPDPage80>(b); }, 3},
        {"identification page, 2 bytes", [&] { return std::make_unique<VPDPage83>(); }, 2},
        {"identification page, 3 bytes", [&] { return std::make_unique<VPDPage83>(); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::test::faults().clear();
        plat::test::requestLog().clear();
        std::unique_ptr<ScsiCommand> whole = c.make();
        EXPECT_TRUE(whole->Send(disk));
        ASSERT_EQ(requests().size(), 1u);
        const uint32_t length = requests()[0].dataIn.length;
        ASSERT_GT(length, c.keep);

        inject(sim::FaultMatch{}, shortAnswer(length - c.keep));
        plat::test::requestLog().clear();
        std::unique_ptr<ScsiCommand> cut = c.make();
        EXPECT_FALSE(cut->Send(disk));
        ASSERT_EQ(requests().size(), 1u);
        EXPECT_EQ(requests()[0].dataIn.length, c.keep) << "the fault cut the read";
        EXPECT_FALSE(requests()[0].fault.empty());
    }
}

// CHECK CONDITION sense in both formats, from the injected fault's sense.
TEST_F(ScsiCommands, SenseIsDecodedInBothFormats) {
    sim::scsi::Sense withField;
    withField.key = sim::scsi::kIllegalRequest;
    withField.asc = 0x24;
    withField.ascq = 0x01;
    withField.field = sim::scsi::FieldPointer{true, 4, 7};
    sim::scsi::Sense withInformation = withField;
    withInformation.information = 0x1234;
    struct Case {
        const char* name;
        sim::scsi::Sense sense;
        sim::scsi::SenseFormat format;
        Bytes specific;
    };
    using F = sim::scsi::SenseFormat;
    // SKSV, C/D, BPV and bit 7; field pointer 4.
    const Bytes pointer = {0xCF, 0x00, 0x04};
    for (const Case& c : {Case{"fixed", withField, F::Fixed, pointer},
                          Case{"fixed with information", withInformation, F::Fixed, pointer},
                          Case{"descriptor", withField, F::Descriptor, pointer},
                          // The sense-key specific descriptor is not the first one.
                          Case{"descriptor with information first", withInformation, F::Descriptor, {0, 0, 0}}}) {
        plat::test::faults().clear();
        sim::FaultAction check;
        check.kind = Kind::CheckCondition;
        check.sense = c.sense;
        check.senseFormat = c.format;
        inject(sim::FaultMatch{}, check);
        Bytes buffer(36);
        Exposed<SCSIIdentify> identify(buffer.data(), 36);
        EXPECT_FALSE(identify.Send(disk)) << c.name;
        EXPECT_TRUE(identify.reached()) << c.name;
        EXPECT_EQ(identify.GetScsiStatus(), 2) << c.name;
        EXPECT_EQ(identify.GetSenseKey(), 5) << c.name;
        EXPECT_EQ(identify.GetASC(), 0x24) << c.name;
        EXPECT_EQ(identify.GetASCQ(), 0x01) << c.name;
        EXPECT_EQ(identify.specific(), c.specific) << c.name;
    }
}

// The disks' own refusals carry their sense format through to the status.
TEST_F(ScsiCommands, TheDisksOwnSenseIsDecoded) {
    for (ConcreteSCSIDevice* device : {&disk, &descriptorDisk}) {
        Bytes reply(512);
        // Reporting option 3 is refused at byte 2, bit 2.
        Exposed<SCSIReportSupportedOpCodes> report(reply.data(), 512, 0x48, 0, 3);
        EXPECT_FALSE(report.Send(*device));
        EXPECT_EQ(report.GetSenseKey(), 5);
        EXPECT_EQ(report.GetASC(), 0x24);
        EXPECT_EQ(report.specific(), Bytes({0xCA, 0x00, 0x02}));
    }
}

// Arguments the command block cannot carry are refused before anything is
// sent, with low-level status 87.
TEST_F(ScsiCommands, UnsendableReadsAreRefused) {
    Bytes buffer(512);
    Exposed<SCSIRead16> zeroBlockSize(0, buffer.data(), 512, 0);
    Exposed<SCSIRead10> tooManyBlocks(0, buffer.data(), 0x10000u * 512);
    for (ScsiCommand* command : {static_cast<ScsiCommand*>(&zeroBlockSize), static_cast<ScsiCommand*>(&tooManyBlocks)}) {
        plat::test::requestLog().clear();
        EXPECT_FALSE(command->Send(disk));
        EXPECT_EQ(command->GetLowLevelStatus(), 87);
        EXPECT_TRUE(requests().empty());
    }
    EXPECT_FALSE(zeroBlockSize.reached());
    EXPECT_FALSE(tooManyBlocks.reached());
}

} // namespace
