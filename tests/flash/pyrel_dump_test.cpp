/*
 * Checks the text that Ostrel::SCPyrel::dump prints for a DDFF script buffer. Each record is
 * listed field by field as its offset in the buffer, its offset in the record and its size, all in
 * hex, followed by the value. The first record that is missing, truncated or unknown ends the dump
 * with a notice. script() makes buffers by hand, with a 48-byte header, a 44-byte status, a
 * 112-byte request and 40-byte instructions at fixed offsets, and single bytes are then changed to
 * reach each stopping case. BuiltScriptDump runs SCPyrel::build for one drive on a storage API
 * double at a fixed clock, then compares the whole dump or an outline of its instructions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "installer/startup_fixture.h"
#include "os_common/flash/pyrel/DdffRecords.h"
#include "os_common/flash/pyrel/SCPyrel.h"
#include "os_common/hal/deviceBase.h"
#include "os_common/image/ImageInterface.h"
#include "os_common/xml/file/ComponentXmlHandler.h"
#include "platform/testing.h"
#include "support/storage_api_double.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The dump's text with each notice's source mark (line, file, function)
// replaced by "@", so that the expected texts do not follow line numbers.
std::string dumpText(const uint8_t* buffer, int32_t size)
{
    // dump writes its whole text into printer. The mask needs the full prefix, four digits, the
    // source path and the function name, so a notice printed any other way keeps its mark and
    // fails the comparison.
    Ostrel::SCPyrel::PyrelDump printer;
    Ostrel::SCPyrel::dump(buffer, size, printer);
    // static, so the pattern is compiled once for every call.
    static const std::regex mark(R"(\n[0-9]{4}:\.\.\\os_common\\flash\\pyrel\\scPyrelDump:Ostrel::SCPyrel::dump )");
    return std::regex_replace(printer.text(), mark, "\n@ ");
}

// The scripts here are a few hundred bytes, well inside int32_t.
std::string dumpText(const Bytes& buffer)
{
    return dumpText(buffer.data(), static_cast<int32_t>(buffer.size()));
}

// Copies the record's in-memory bytes as they are. The caller sizes the buffer so that offset plus
// sizeof record fits.
template <typename Record>
void put(Bytes& buffer, size_t offset, const Record& record)
{
    std::memcpy(buffer.data() + offset, &record, sizeof record);
}

// Every instruction made here shares the same timeout, flags, data offset and length, and repeat
// fields. Only the CDB length and contents differ, which is why instructions 1, 3 and 4 dump the
// same first eleven lines.
Ostrel::DDFF_SCSI_INST scsi(uint8_t cdbLength, uint8_t first)
{
    Ostrel::DDFF_SCSI_INST r{};
    r.bTag = Ostrel::ddffScsiTag;
    r.bTimeout = 60;
    r.wFlags = 0x0060;
    r.dwSCSIParameterFlags = 0x04;
    r.dwDataOffset = 0x10;
    r.dwDataLength = 0x1234;
    r.wRepeatCount = 120;
    r.wRepeatDelay = 500;
    r.bCDBLength = cdbLength;
    // At most 16 CDB bytes are set even when cdbLength is larger, so scsi(20, 0x10) holds 0x10 to
    // 0x1F with a length byte of 0x14. The dump prints CDB bytes from last to first, so scsi(6,
    // 0x3B) appears as 403F3E3D3C3B.
    for (int i = 0; i < 16 && i < cdbLength; ++i) {
        r.bCDB[i] = static_cast<uint8_t>(first + i);
    }
    return r;
}

// A script of the given instruction records (each 40 bytes) and a data area
// of 8 bytes; its fields are set by hand, not by the builder.
Bytes script(const std::vector<Bytes>& records)
{
    // With n records, the header sits at 0, the status at 48 (0x30), the request's fixed part at
    // 92 (0x5C), the instructions from 204 (0xCC) and the data at 204 + 40n. For the four-record
    // sample, the request size is 272 (0x110), the data offset 364 (0x16C) and the buffer 372
    // bytes.
    const uint32_t count = static_cast<uint32_t>(records.size());
    // 0xEE is left only in the 8-byte data area, which the records never cover and the dump never
    // prints.
    Bytes buffer(204 + 40 * count + 8, 0xEE);
    Ostrel::DDFF_HEADER header{};
    header.dwSignature = Ostrel::ddffSignature;
    header.dwHeaderSize = 48;
    // The CRC fields are marks that the dump prints as they stand; nothing here checks them
    // against the bytes.
    header.dwCRC = 0x11223344;
    header.dwStatusOffset = 48;
    header.dwStatusSize = 44;
    header.dwStatusCRC = 0xA1B2C3D4;
    header.dwRequestOffset = 92;
    header.dwRequestSize = 112 + 40 * count;
    header.dwRequestCRC = 0x01020304;
    header.dwDataOffset = 204 + 40 * count;
    header.dwDataSize = 8;
    header.dwDataCRC = 0xCAFEF00D;
    put(buffer, 0, header);

    Ostrel::DDFF_STATUS status{};
    status.dwFixedSize = 44;
    status.dwStatus = 1;
    // Packs the three values as 16, 8 and 8 bits: 2026 is 0x07EA, 12 is 0x0C and 14 is 0x0E,
    // giving 07EA0C0E in kStatusSection. The time below packs 17, 5 and 9 the same way, giving
    // 00110509.
    status.dwRequestDate = (2026 << 16) | (12 << 8) | 14;
    status.dwRequestTime = (17 << 16) | (5 << 8) | 9;
    // Three of the field's four bytes are set; the fourth stays 0 from the value initialization.
    std::memcpy(status.sOldRomVersion, "HPD", 3);
    put(buffer, 48, status);

    Ostrel::DDFF_REQUEST request{};
    request.dwFixedSize = 112;
    request.dwFlags = 0x14;
    // Spaces fill all 32 bytes first, so the name is followed by spaces and not by zeros.
    std::memset(request.sComponentName, ' ', 32);
    std::memcpy(request.sComponentName, "ZK100234.xml", 12);
    std::memcpy(request.sComponentVersion, "HPD9", 4);
    std::memcpy(request.sComponentROMVersion, "HPD9", 4);
    std::memcpy(request.sMinimumEngineVersion, "0101", 4);
    std::memcpy(request.sDeviceVendorId, "XQ      ", 8);
    std::memcpy(request.sDeviceProductId, "MODEL1          ", 16);
    std::memcpy(request.sDeviceFWRevision, "HPD ", 4);
    // Only 16 bytes are copied into a field that the dump lists as 0x14 bytes wide. The leading
    // spaces are printed as stored.
    std::memcpy(request.sDeviceSerialNumber, "      SERIAL0001", 16);
    // Instructions start right after the request's 112-byte fixed part: 92 + 112 = 204.
    request.dwInstructionOff = 112;
    request.dwInstructionCount = count;
    request.dwInstructionSize = 40;
    put(buffer, 92, request);

    for (uint32_t i = 0; i < count; ++i) {
        // Exactly 40 bytes are taken from each record vector.
        std::memcpy(buffer.data() + 204 + 40 * i, records[i].data(), 40);
    }
    return buffer;
}

// Returns a record struct's raw bytes; script() copies 40 bytes from each result.
template <typename Record>
Bytes bytes(const Record& record)
{
    Bytes out(sizeof record);
    std::memcpy(out.data(), &record, sizeof record);
    return out;
}

// A controller sleep whose first two parameter bytes are D0 and 07. The 15 parameter bytes print
// from last to first, so they appear at the end as 07D0.
Bytes sleepRecord()
{
    Ostrel::DDFF_CTRL_INST r{};
    r.bTag = Ostrel::ddffCtrlTag;
    r.bCommandLength = 3;
    r.bCommand = Ostrel::ddffCtrlSleep;
    r.bParameters[0] = 0xD0;
    r.bParameters[1] = 0x07;
    return bytes(r);
}

// The sample script: a SCSI record with a 6-byte CDB, a controller sleep,
// a SCSI record with a 16-byte CDB and one whose CDB length is past 16.
Bytes sampleScript()
{
    // The CDB lengths cover three cases. Length 6 prints the 10 unused bytes as a bCDB+ line,
    // length 16 prints an empty bCDB+, and length 20 prints the 16 stored bytes with no bCDB+ line
    // at all.
    return script({bytes(scsi(6, 0x3B)), sleepRecord(), bytes(scsi(16, 0xA0)), bytes(scsi(20, 0x10))});
}

// Lines are padded with trailing spaces to a fixed width, and the expected texts keep that padding
// byte for byte. The status section's first line, 030 00 04, shows the buffer offset, the record
// offset and the size side by side.
const std::string kHeaderSection = R"(
 GlO LO Sz  DDFF_HEADER
 === == ==  ===========
 000 00 04  dwSignature            436C4272                        
 004 04 04  dwHeaderSize           00000030                        
 008 08 04  dwCRC                  11223344                        
 00C 0C 04  dwStatusOffset         00000030                        
 010 10 04  dwStatusSize           0000002C                        
 014 14 04  dwStatusCRC            A1B2C3D4                        
 018 18 04  dwRequestOffset        0000005C                        
 01C 1C 04  dwRequestSize          00000110                        
 020 20 04  dwRequestCRC           01020304                        
 024 24 04  dwDataOffset           0000016C                        
 028 28 04  dwDataSize             00000008                        
 02C 2C 04  dwDataCRC              CAFEF00D                        
)";

// Every field after sOldRomVersion is 0 because the status was value-initialized and only five
// fields were set.
const std::string kStatusSection = R"(
 GlO LO Sz  DDFF_STATUS
 === == ==  ===========
 030 00 04  dwFixedSize            0000002C                        
 034 04 04  dwGlobalStatus         00000000                        
 038 08 04  dwStatus               00000001                        
 03C 0C 04  dwRequestDate          07EA0C0E                        
 040 10 04  dwRequestTime          00110509                        
 044 14 04  dwUpdateDate           00000000                        
 048 18 04  dwUpdateTime           00000000                        
 04C 1C 04  sOldRomVersion         HPD                             
 050 20 04  dwInstructionOffset    00000000                        
 054 24 01  bScsiTargetId          00                              
 055 25 01  bScsiBus               00                              
 056 26 01  bScsiLun               00                              
 057 27 01  reserved               00                              
 058 28 01  bCamStatus             00                              
 059 29 01  bSenseKey              00                              
 05A 2A 01  bASC                   00                              
 05B 2B 01  bASCQ                  00                              
)";

// dwFlags, the instruction offset, count and size echo what script() wrote, with the count 4 and
// the size 0x28 = 40.
const std::string kRequestSection = R"(
 GlO LO Sz  DDFF_REQUEST
 === == ==  ============
 05C 00 04  dwFixedSize            00000070                        
 060 04 04  dwFlags                00000014                        
 064 08 20  sComponentName         ZK100234.xml                    
 084 28 04  sComponentVersion      HPD9                            
 088 2C 04  sComponentROMVersion   HPD9                            
 08C 30 04  sMinimumEngineVersion  0101                            
 090 34 08  sDeviceVendorId        XQ                              
 098 3C 10  sDeviceProductId       MODEL1                          
 0A8 4C 04  sDeviceFWRevision      HPD                             
 0AC 50 14  sDeviceSerialNumber          SERIAL0001                
 0C0 64 04  dwInstructionOff       00000070                        
 0C4 68 04  dwInstructionCount     00000004                        
 0C8 6C 04  dwInstructionSize      00000028                        
)";

// bCDB+ lists the part of the 16-byte CDB field past bCDBLength, here 16 - 6 = 10 bytes at record
// offset 0x1E.
const std::string kFirstInstruction = R"(
 GlO LO Sz  DDFF_SCSI_INST (1 of 4)
 === == ==  =======================
 0CC 00 01  bTag                   53                              
 0CD 01 01  bTimeout               3C                              
 0CE 02 02  wFlags                 0060                            
 0D0 04 04  dwSCSIParameterFlags   00000004                        
 0D4 08 04  dwDataOffset           00000010                        
 0D8 0C 04  dwDataLength           00001234                        
 0DC 10 02  wRepeatCount           0078                            
 0DE 12 02  wRepeatDelay           01F4                            
 0E0 14 01  bKey                   00                              
 0E1 15 01  bASC                   00                              
 0E2 16 01  bASCQ                  00                              
 0E3 17 01  bCDBLength             06                              
 0E4 18 06  bCDB                   403F3E3D3C3B                    
 0EA 1E 0A  bCDB+                  00000000000000000000            
)";

// Instruction 4 starts at 0x144, where instruction 3's empty bCDB+ is listed with size 0, since
// 0x134 + 0x10 = 0x144.
const std::string kOtherInstructions = R"(
 GlO LO Sz  DDFF_CTRL_INST (2 of 4)
 === == ==  =======================
 0F4 00 01  bTag                   43                              
 0F5 01 01  bTimeout               00                              
 0F6 02 02  wFlags                 0000                            
 0F8 04 04  dwReserved004          00000000                        
 0FC 08 04  dwDataOffset           00000000                        
 100 0C 04  dwDataLength           00000000                        
 104 10 02  wRepeatCount           0000                            
 106 12 02  wRepeatDelay           0000                            
 108 14 03  bReserved020           000000                          
 10B 17 01  bCommandLength         03                              
 10C 18 01  bCommand               01                              
 10D 19 0F  bParameters            0000000000000000000000000007D0  

 GlO LO Sz  DDFF_SCSI_INST (3 of 4)
 === == ==  =======================
 11C 00 01  bTag                   53                              
 11D 01 01  bTimeout               3C                              
 11E 02 02  wFlags                 0060                            
 120 04 04  dwSCSIParameterFlags   00000004                        
 124 08 04  dwDataOffset           00000010                        
 128 0C 04  dwDataLength           00001234                        
 12C 10 02  wRepeatCount           0078                            
 12E 12 02  wRepeatDelay           01F4                            
 130 14 01  bKey                   00                              
 131 15 01  bASC                   00                              
 132 16 01  bASCQ                  00                              
 133 17 01  bCDBLength             10                              
 134 18 10  bCDB                   AFAEADACABAAA9A8A7A6A5A4A3A2A1A0
 144 28 00  bCDB+                                                  

 GlO LO Sz  DDFF_SCSI_INST (4 of 4)
 === == ==  =======================
 144 00 01  bTag                   53                              
 145 01 01  bTimeout               3C                              
 146 02 02  wFlags                 0060                            
 148 04 04  dwSCSIParameterFlags   00000004                        
 14C 08 04  dwDataOffset           00000010                        
 150 0C 04  dwDataLength           00001234                        
 154 10 02  wRepeatCount           0078                            
 156 12 02  wRepeatDelay           01F4                            
 158 14 01  bKey                   00                              
 159 15 01  bASC                   00                              
 15A 16 01  bASCQ                  00                              
 15B 17 01  bCDBLength             14                              
 15C 18 10  bCDB                   1F1E1D1C1B1A19181716151413121110
)";

// The text ends after instruction 4; the 8 bytes of data at 0x16C never appear.
TEST(PyrelDump, PrintsEveryRecordFieldByFieldAndNotTheData)
{
    const Bytes buffer = sampleScript();
    EXPECT_EQ(dumpText(buffer), kHeaderSection + kStatusSection + kRequestSection + kFirstInstruction +
                                    kOtherInstructions);
}

// The dump takes a buffer that does not start with the signature to be a status, and lists that
// status's first byte at 030.
TEST(PyrelDump, BufferWithoutSignatureBeginsWithTheStatus)
{
    const Bytes buffer = sampleScript();
    const int32_t size = static_cast<int32_t>(buffer.size());
    // The status sense reply: status and request, offsets counted from 030.
    EXPECT_EQ(dumpText(buffer.data() + 48, 156), kStatusSection + kRequestSection);
    // Its given size is kept: what follows is read as far as it goes.
    EXPECT_EQ(dumpText(buffer.data() + 48, size - 48),
              kStatusSection + kRequestSection + kFirstInstruction + kOtherInstructions);
    // 155 is one byte short of 44 + 112, so the request is the record cut off.
    EXPECT_EQ(dumpText(buffer.data() + 48, 155), kStatusSection + "\n@ Truncated DDFF_REQUEST\n");
    // 43 is one byte short of the 44-byte status.
    EXPECT_EQ(dumpText(buffer.data() + 48, 43), "\n@ Truncated DDFF_STATUS\n");
    // Three bytes cannot hold the 4-byte signature, so even the start of a real script is read as
    // a status. A size of 4, as in the next test, reports a truncated header instead.
    EXPECT_EQ(dumpText(buffer.data(), 3), "\n@ Truncated DDFF_STATUS\n");
}

TEST(PyrelDump, StopsAtTheFirstRecordThatDoesNotFit)
{
    const Bytes buffer = sampleScript();
    const std::string fixed = kHeaderSection + kStatusSection + kRequestSection;
    struct Case {
        int32_t size;
        std::string text;
    };
    // Each bound is the end of a record: the header ends at 48, the status at 92, the request at
    // 204 and the first instruction at 244. One byte less truncates the record being read, and 0
    // or a negative size counts as no buffer.
    const Case cases[] = {
        {0, "\n@ No resident buffer to dump\n"},
        {-1, "\n@ No resident buffer to dump\n"},
        {4, "\n@ Truncated DDFF_HEADER\n"},
        {47, "\n@ Truncated DDFF_HEADER\n"},
        {48, kHeaderSection + "\n@ Truncated DDFF_STATUS\n"},
        {91, kHeaderSection + "\n@ Truncated DDFF_STATUS\n"},
        {92, kHeaderSection + kStatusSection + "\n@ Truncated DDFF_REQUEST\n"},
        {203, kHeaderSection + kStatusSection + "\n@ Truncated DDFF_REQUEST\n"},
        // Nothing after the request: the dump ends without a notice.
        {204, fixed},
        {205, fixed + "\n@ Missing or truncated DDFF instruction\n"},
        {243, fixed + "\n@ Missing or truncated DDFF instruction\n"},
        {244, fixed + kFirstInstruction + "\n@ Missing or truncated DDFF instruction\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dumpText(buffer.data(), c.size), c.text) << c.size;
    }
    // A null pointer with a positive size gets the same notice as a size of 0.
    EXPECT_EQ(dumpText(nullptr, 100), "\n@ No resident buffer to dump\n");
}

TEST(PyrelDump, SizesTheBufferClaimsBeyondItsEndStopTheDump)
{
    // A header size past the buffer.
    Bytes buffer = sampleScript();
    // On a little-endian host, byte 5 is the second byte of dwHeaderSize, so 0x30 becomes 0x1030 =
    // 4144, past the 372-byte buffer.
    buffer[5] = 0x10;
    EXPECT_EQ(dumpText(buffer), "\n@ Truncated DDFF_HEADER\n");

    // A status or request size past the buffer.
    buffer = sampleScript();
    // Byte 2 of the status's dwFixedSize turns 0x2C into 0x1002C. The header's dwStatusSize is
    // left at 0x2C, yet the record's own size is enough to stop the dump.
    buffer[48 + 2] = 0x01;
    EXPECT_EQ(dumpText(buffer), kHeaderSection + "\n@ Truncated DDFF_STATUS\n");
    buffer = sampleScript();
    // The same change turns the request's dwFixedSize from 0x70 into 0x10070. Only the start and
    // the end of the text are checked here.
    buffer[92 + 2] = 0x01;
    EXPECT_EQ(dumpText(buffer).substr(0, kHeaderSection.size() + kStatusSection.size()),
              kHeaderSection + kStatusSection);
    EXPECT_TRUE(dumpText(buffer).ends_with("\n@ Truncated DDFF_REQUEST\n"));

    // More instructions than the buffer holds.
    buffer = sampleScript();
    // Request offset 104 is dwInstructionCount, raised from 4 to 9. A fifth record would start at
    // 364 and need 40 bytes, but only the 8 data bytes remain, so the dump lists 4 of 9 and stops.
    buffer[92 + 104] = 9;
    EXPECT_TRUE(dumpText(buffer).ends_with(
        "\n GlO LO Sz  DDFF_SCSI_INST (4 of 9)\n"
        " === == ==  =======================\n"
        " 144 00 01  bTag                   53                              \n"
        " 145 01 01  bTimeout               3C                              \n"
        " 146 02 02  wFlags                 0060                            \n"
        " 148 04 04  dwSCSIParameterFlags   00000004                        \n"
        " 14C 08 04  dwDataOffset           00000010                        \n"
        " 150 0C 04  dwDataLength           00001234                        \n"
        " 154 10 02  wRepeatCount           0078                            \n"
        " 156 12 02  wRepeatDelay           01F4                            \n"
        " 158 14 01  bKey                   00                              \n"
        " 159 15 01  bASC                   00                              \n"
        " 15A 16 01  bASCQ                  00                              \n"
        " 15B 17 01  bCDBLength             14                              \n"
        " 15C 18 10  bCDB                   1F1E1D1C1B1A19181716151413121110\n"
        "\n@ Missing or truncated DDFF instruction\n"));
}

TEST(PyrelDump, UnrecognizedInstructionEndsTheDump)
{
    Bytes buffer = sampleScript();
    // Offset 244 is the tag byte of the second instruction. 0x7A is neither the 53 nor the 43 tag
    // shown in the dumps, so only instruction 1 is printed and the notice names the byte in hex.
    buffer[204 + 40] = 0x7A;
    EXPECT_EQ(dumpText(buffer), kHeaderSection + kStatusSection + kRequestSection + kFirstInstruction +
                                    "\n@ Unrecognized instruction opcode 7A\n");
}

TEST(PyrelDump, NoticesNameTheirSourceLine)
{
    Ostrel::SCPyrel::PyrelDump printer;
    // Called directly rather than through dumpText, so the unmasked mark is what gets matched.
    Ostrel::SCPyrel::dump(nullptr, 0, printer);
    EXPECT_TRUE(std::regex_match(
        printer.text(),
        std::regex(R"(\n[0-9]{4}:\.\.\\os_common\\flash\\pyrel\\scPyrelDump:Ostrel::SCPyrel::dump No resident buffer to dump\n)")))
        << printer.text();
}

// An image held in memory.
class MemoryImage : public ImageInterface {
public:
    // Fills size bytes with 0x5A. data() and size() just expose the vector, and apply() returns
    // null without calling its operator.
    explicit MemoryImage(uint32_t size) : bytes(size, 0x5A) {}
    uint8_t* data() override { return bytes.data(); }
    uint64_t size() override { return bytes.size(); }
    uint8_t* apply(ImageOperator&) override { return nullptr; }

    Bytes bytes;
};

// Scripts made by the builder for one drive on the scripted interface, at a
// fixed local time (2026-03-09 14:05:07, the default machine keeps UTC).
class BuiltScriptDump : public testing::Test {
protected:
    // A fresh machine is set up for each test. The wall clock is set while the virtual clock scope
    // is alive, and TearDown ends that scope.
    void SetUp() override
    {
        plat::test::resetMachine();
        clock = std::make_unique<plat::test::VirtualClockScope>();
        // The value reappears in the built status as dwRequestDate 07EA0309 and dwRequestTime
        // 000E0507.
        plat::test::setWallClock(1773065107000);
        component.parse(installertest::componentXml("ZK100234.xml"));
        // Every attribute is keyed by the drive's name on the double. The model and serial set
        // here feed the request's vendor, product and serial fields.
        api.add("drive", "", api.PhysicalDriveAttrNameType);
        api.set("drive", api.PhysicalDriveAttrModel, "MAKERSIMDISK-SAS-600");
        api.set("drive", api.PhysicalDriveAttrSerialNumber, "SN12345678");
        // Positional arguments: interface, firmware, SPC revision, activate and TFWDL. The cases
        // later change these through setDrive.
        setDrive(api.PhysicalDriveAttrInterfaceValueSAS, "XQD4", "6", "0", "0");
    }

    void TearDown() override { clock.reset(); }

    // Sets only these five attributes. The model and serial from SetUp stay as they were.
    void setDrive(const std::string& interface, const std::string& firmware, const std::string& spcRevision,
                  const std::string& activate, const std::string& tfwdl)
    {
        api.set("drive", api.PhysicalDriveAttrInterface, interface);
        api.set("drive", api.PhysicalDriveAttrFirmware, firmware);
        api.set("drive", api.PhysicalDriveAttrSPCRev, spcRevision);
        api.set("drive", api.PhysicalDriveAttrActivateUcode, activate);
        api.set("drive", api.PhysicalDriveAttrTFWDL, tfwdl);
    }

    // Builds into the fixture's one SCSyrel object on every call, and the dump reads pyrel's own
    // buffer, not the image. mode, immediate and limit pass straight to build.
    std::string buildAndDump(uint32_t imageSize, int32_t mode, bool immediate, uint64_t limit = 4096)
    {
        MemoryImage image(imageSize);
        pyrel.build(drive, component, image, "XQD5", mode, immediate, limit);
        return dumpText(pyrel.getBuffer(), static_cast<int32_t>(pyrel.getBufferSize()));
    }

    // Held by pointer so SetUp can start the scope and TearDown end it.
    std::unique_ptr<plat::test::VirtualClockScope> clock;
    haltest::StorageApiDouble api;
    // Bound to api by address, so api must stay declared before drive for the member to be set up
    // first.
    hal::DeviceBase drive{"drive", &api};
    Ostrel::ComponentXmlHandler component;
    Ostrel::SCPyrel pyrel;
};

// SAS, SPC-4, activate 0, mode 5, immediate, a 100-byte image: the download
// with its activation flags, sleep and reset, then the restart.
const std::string kMode5Script = R"(
 GlO LO Sz  DDFF_HEADER
 === == ==  ===========
 000 00 04  dwSignature            436C4272                        
 004 04 04  dwHeaderSize           00000030                        
 008 08 04  dwCRC                  29A90379                        
 00C 0C 04  dwStatusOffset         00000030                        
 010 10 04  dwStatusSize           0000002C                        
 014 14 04  dwStatusCRC            78F7D6D1                        
 018 18 04  dwRequestOffset        0000005C                        
 01C 1C 04  dwRequestSize          00000188                        
 020 20 04  dwRequestCRC           D01FC593                        
 024 24 04  dwDataOffset           000001E4                        
 028 28 04  dwDataSize             00000064                        
 02C 2C 04  dwDataCRC              9748744C                        

 GlO LO Sz  DDFF_STATUS
 === == ==  ===========
 030 00 04  dwFixedSize            0000002C                        
 034 04 04  dwGlobalStatus         00000000                        
 038 08 04  dwStatus               00000001                        
 03C 0C 04  dwRequestDate          07EA0309                        
 040 10 04  dwRequestTime          000E0507                        
 044 14 04  dwUpdateDate           00000000                        
 048 18 04  dwUpdateTime           00000000                        
 04C 1C 04  sOldRomVersion         XQD4                            
 050 20 04  dwInstructionOffset    00000000                        
 054 24 01  bScsiTargetId          00                              
 055 25 01  bScsiBus               00                              
 056 26 01  bScsiLun               00                              
 057 27 01  reserved               00                              
 058 28 01  bCamStatus             00                              
 059 29 01  bSenseKey              00                              
 05A 2A 01  bASC                   00                              
 05B 2B 01  bASCQ                  00                              

 GlO LO Sz  DDFF_REQUEST
 === == ==  ============
 05C 00 04  dwFixedSize            00000070                        
 060 04 04  dwFlags                00000010                        
 064 08 20  sComponentName         ZK100234.xml                    
 084 28 04  sComponentVersion      XQD5                            
 088 2C 04  sComponentROMVersion   XQD5                            
 08C 30 04  sMinimumEngineVersion  0101                            
 090 34 08  sDeviceVendorId        MAKERSIM                        
 098 3C 10  sDeviceProductId       DISK-SAS-600                    
 0A8 4C 04  sDeviceFWRevision      XQD4                            
 0AC 50 14  sDeviceSerialNumber          SN12345678                
 0C0 64 04  dwInstructionOff       00000070                        
 0C4 68 04  dwInstructionCount     00000007                        
 0C8 6C 04  dwInstructionSize      00000028                        

 GlO LO Sz  DDFF_SCSI_INST (1 of 7)
 === == ==  =======================
 0CC 00 01  bTag                   53                              
 0CD 01 01  bTimeout               3C                              
 0CE 02 02  wFlags                 0001                            
 0D0 04 04  dwSCSIParameterFlags   00000000                        
 0D4 08 04  dwDataOffset           00000000                        
 0D8 0C 04  dwDataLength           00000000                        
 0DC 10 02  wRepeatCount           0000                            
 0DE 12 02  wRepeatDelay           0000                            
 0E0 14 01  bKey                   00                              
 0E1 15 01  bASC                   00                              
 0E2 16 01  bASCQ                  00                              
 0E3 17 01  bCDBLength             06                              
 0E4 18 06  bCDB                   000000000003                    
 0EA 1E 0A  bCDB+                  00000000000000000000            

 GlO LO Sz  DDFF_SCSI_INST (2 of 7)
 === == ==  =======================
 0F4 00 01  bTag                   53                              
 0F5 01 01  bTimeout               3C                              
 0F6 02 02  wFlags                 0060                            
 0F8 04 04  dwSCSIParameterFlags   00000004                        
 0FC 08 04  dwDataOffset           00000000                        
 100 0C 04  dwDataLength           00000064                        
 104 10 02  wRepeatCount           0000                            
 106 12 02  wRepeatDelay           0000                            
 108 14 01  bKey                   00                              
 109 15 01  bASC                   00                              
 10A 16 01  bASCQ                  00                              
 10B 17 01  bCDBLength             0A                              
 10C 18 0A  bCDB                   0064000000000000053B            
 116 22 06  bCDB+                  000000000000                    

 GlO LO Sz  DDFF_CTRL_INST (3 of 7)
 === == ==  =======================
 11C 00 01  bTag                   43                              
 11D 01 01  bTimeout               00                              
 11E 02 02  wFlags                 0000                            
 120 04 04  dwReserved004          00000000                        
 124 08 04  dwDataOffset           00000000                        
 128 0C 04  dwDataLength           00000000                        
 12C 10 02  wRepeatCount           0000                            
 12E 12 02  wRepeatDelay           0000                            
 130 14 03  bReserved020           000000                          
 133 17 01  bCommandLength         03                              
 134 18 01  bCommand               01                              
 135 19 0F  bParameters            000000000000000000000000002710  

 GlO LO Sz  DDFF_CTRL_INST (4 of 7)
 === == ==  =======================
 144 00 01  bTag                   43                              
 145 01 01  bTimeout               00                              
 146 02 02  wFlags                 0000                            
 148 04 04  dwReserved004          00000000                        
 14C 08 04  dwDataOffset           00000000                        
 150 0C 04  dwDataLength           00000000                        
 154 10 02  wRepeatCount           0000                            
 156 12 02  wRepeatDelay           0000                            
 158 14 03  bReserved020           000000                          
 15B 17 01  bCommandLength         01                              
 15C 18 01  bCommand               02                              
 15D 19 0F  bParameters            000000000000000000000000000000  

 GlO LO Sz  DDFF_CTRL_INST (5 of 7)
 === == ==  =======================
 16C 00 01  bTag                   43                              
 16D 01 01  bTimeout               00                              
 16E 02 02  wFlags                 0000                            
 170 04 04  dwReserved004          00000000                        
 174 08 04  dwDataOffset           00000000                        
 178 0C 04  dwDataLength           00000000                        
 17C 10 02  wRepeatCount           0000                            
 17E 12 02  wRepeatDelay           0000                            
 180 14 03  bReserved020           000000                          
 183 17 01  bCommandLength         03                              
 184 18 01  bCommand               01                              
 185 19 0F  bParameters            0000000000000000000000000007D0  

 GlO LO Sz  DDFF_SCSI_INST (6 of 7)
 === == ==  =======================
 194 00 01  bTag                   53                              
 195 01 01  bTimeout               3C                              
 196 02 02  wFlags                 0001                            
 198 04 04  dwSCSIParameterFlags   00000000                        
 19C 08 04  dwDataOffset           00000000                        
 1A0 0C 04  dwDataLength           00000000                        
 1A4 10 02  wRepeatCount           0078                            
 1A6 12 02  wRepeatDelay           01F4                            
 1A8 14 01  bKey                   00                              
 1A9 15 01  bASC                   00                              
 1AA 16 01  bASCQ                  00                              
 1AB 17 01  bCDBLength             06                              
 1AC 18 06  bCDB                   00010000001B                    
 1B2 1E 0A  bCDB+                  00000000000000000000            

 GlO LO Sz  DDFF_SCSI_INST (7 of 7)
 === == ==  =======================
 1BC 00 01  bTag                   53                              
 1BD 01 01  bTimeout               3C                              
 1BE 02 02  wFlags                 0001                            
 1C0 04 04  dwSCSIParameterFlags   00000000                        
 1C4 08 04  dwDataOffset           00000000                        
 1C8 0C 04  dwDataLength           00000000                        
 1CC 10 02  wRepeatCount           0078                            
 1CE 12 02  wRepeatDelay           01F4                            
 1D0 14 01  bKey                   00                              
 1D1 15 01  bASC                   00                              
 1D2 16 01  bASCQ                  00                              
 1D3 17 01  bCDBLength             06                              
 1D4 18 06  bCDB                   000000000000                    
 1DA 1E 0A  bCDB+                  00000000000000000000            
)";

// The model MAKERSIMDISK-SAS-600 splits into an 8-byte vendor and the rest as product. Firmware
// XQD4 fills both the old ROM version and the device revision. The 100 data bytes (0x64) follow
// seven instructions at 204 + 7 * 40 = 484 = 0x1E4. Read from its last byte, the second CDB is 3B
// 05, then a zero offset and a length of 0x64, so mode 5 lands in the second CDB byte.
TEST_F(BuiltScriptDump, WholeScript)
{
    EXPECT_EQ(buildAndDump(100, 5, true), kMode5Script);
}

// The instruction titles and the lines that tell instructions apart.
std::string outline(const std::string& dump)
{
    // Keeps every line that holds one of the marks, with its trailing spaces cut, and drops the
    // rest. The comparison therefore covers only instruction titles, flags, CDBs, controller
    // commands and notices.
    std::string kept;
    size_t start = 0;
    while (start < dump.size()) {
        const size_t end = dump.find('\n', start);
        const std::string line = dump.substr(start, end - start);
        // The spaces around each name keep bCDB+ and bCommandLength out. "_INST (" matches the
        // title lines of both instruction kinds, and "@ " any masked notice.
        for (const char* mark : {"_INST (", " wFlags ", " bCDB ", " bCommand ", " bParameters ", "@ "}) {
            if (line.find(mark) != std::string::npos) {
                kept += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
                break;
            }
        }
        // Relies on the text ending in a newline, as every dump does. After the last line, start
        // becomes dump.size() and the loop ends.
        start = end + 1;
    }
    return kept;
}

TEST_F(BuiltScriptDump, InstructionsOfATableOfDrives)
{
    struct Case {
        const char* label;
        // A pointer to the double's own value string, since the table is built from fixture
        // members inside the test body.
        const std::string* interface;
        const char* firmware;
        const char* tfwdl;
        int32_t mode;
        bool immediate;
        std::string outline;
    };
    // Read from their last byte, the three download CDBs in each case are 3B, the mode, then
    // offsets 0x000000, 0x008000 and 0x010000, each with length 0x008000. The 3 * 32768-byte image
    // therefore goes in three 32768-byte pieces. Mode 7 immediate marks only the last piece with
    // wFlags 0060 and adds controller commands 01, 02, 01. Mode 14 deferred leaves all pieces at
    // 0000 and adds a dataless mode 0F CDB with one 07D0 sleep.
    const Case cases[] = {
        {"SAS SPC-4 activate 0, mode 7 immediate, three chunks", &api.PhysicalDriveAttrInterfaceValueSAS, "XQD4", "0",
         7, true,
         " GlO LO Sz  DDFF_SCSI_INST (1 of 9)\n"
         " 0CE 02 02  wFlags                 0001\n"
         " 0E4 18 06  bCDB                   000000000003\n"
         " GlO LO Sz  DDFF_SCSI_INST (2 of 9)\n"
         " 0F6 02 02  wFlags                 0000\n"
         " 10C 18 0A  bCDB                   0000800000000000073B\n"
         " GlO LO Sz  DDFF_SCSI_INST (3 of 9)\n"
         " 11E 02 02  wFlags                 0000\n"
         " 134 18 0A  bCDB                   0000800000800000073B\n"
         " GlO LO Sz  DDFF_SCSI_INST (4 of 9)\n"
         " 146 02 02  wFlags                 0060\n"
         " 15C 18 0A  bCDB                   0000800000000100073B\n"
         " GlO LO Sz  DDFF_CTRL_INST (5 of 9)\n"
         " 16E 02 02  wFlags                 0000\n"
         " 184 18 01  bCommand               01\n"
         " 185 19 0F  bParameters            000000000000000000000000002710\n"
         " GlO LO Sz  DDFF_CTRL_INST (6 of 9)\n"
         " 196 02 02  wFlags                 0000\n"
         " 1AC 18 01  bCommand               02\n"
         " 1AD 19 0F  bParameters            000000000000000000000000000000\n"
         " GlO LO Sz  DDFF_CTRL_INST (7 of 9)\n"
         " 1BE 02 02  wFlags                 0000\n"
         " 1D4 18 01  bCommand               01\n"
         " 1D5 19 0F  bParameters            0000000000000000000000000007D0\n"
         " GlO LO Sz  DDFF_SCSI_INST (8 of 9)\n"
         " 1E6 02 02  wFlags                 0001\n"
         " 1FC 18 06  bCDB                   00010000001B\n"
         " GlO LO Sz  DDFF_SCSI_INST (9 of 9)\n"
         " 20E 02 02  wFlags                 0001\n"
         " 224 18 06  bCDB                   000000000000\n"},
        {"SATA, mode 14 deferred, three chunks and the activation", &api.PhysicalDriveAttrInterfaceValueSATA,
         "ABCDEFGH", "0", 14, false,
         " GlO LO Sz  DDFF_SCSI_INST (1 of 8)\n"
         " 0CE 02 02  wFlags                 0001\n"
         " 0E4 18 06  bCDB                   000000000003\n"
         " GlO LO Sz  DDFF_SCSI_INST (2 of 8)\n"
         " 0F6 02 02  wFlags                 0000\n"
         " 10C 18 0A  bCDB                   00008000000000000E3B\n"
         " GlO LO Sz  DDFF_SCSI_INST (3 of 8)\n"
         " 11E 02 02  wFlags                 0000\n"
         " 134 18 0A  bCDB                   00008000008000000E3B\n"
         " GlO LO Sz  DDFF_SCSI_INST (4 of 8)\n"
         " 146 02 02  wFlags                 0000\n"
         " 15C 18 0A  bCDB                   00008000000001000E3B\n"
         " GlO LO Sz  DDFF_SCSI_INST (5 of 8)\n"
         " 16E 02 02  wFlags                 0000\n"
         " 184 18 0A  bCDB                   00000000000000000F3B\n"
         " GlO LO Sz  DDFF_CTRL_INST (6 of 8)\n"
         " 196 02 02  wFlags                 0000\n"
         " 1AC 18 01  bCommand               01\n"
         " 1AD 19 0F  bParameters            0000000000000000000000000007D0\n"
         " GlO LO Sz  DDFF_SCSI_INST (7 of 8)\n"
         " 1BE 02 02  wFlags                 0001\n"
         " 1D4 18 06  bCDB                   00010000001B\n"
         " GlO LO Sz  DDFF_SCSI_INST (8 of 8)\n"
         " 1E6 02 02  wFlags                 0001\n"
         " 1FC 18 06  bCDB                   000000000000\n"},
    };
    for (const Case& c : cases) {
        // Only the interface, firmware and TFWDL change; the SPC revision stays 6 and activate
        // stays 0.
        setDrive(*c.interface, c.firmware, "6", "0", c.tfwdl);
        // The same fixture pyrel is rebuilt for each case with the default limit.
        EXPECT_EQ(outline(buildAndDump(3 * 32768, c.mode, c.immediate)), c.outline) << c.label;
    }
}

} // namespace
