/*
 * Checks, byte for byte, the script that SCPyrel builds for a drive against one assembled here
 * from the format's fields. The fixture sets up a virtual clock, a parsed component file and a
 * scripted storage interface holding one SAS drive with fixed attributes. Each test changes some
 * attributes, builds with an in-memory image and reads the builder's buffer back. The table test
 * also passes each built script to the simulated controller's deferred-update check and compares
 * its instruction count. The other tests cover update flags, the model split, where the serial
 * number comes from, the time stamp without local time, rebuilding, and the exceptions for missing
 * or invalid input.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "installer/startup_fixture.h"
#include "os_common/flash/pyrel/SCPyrel.h"
#include "os_common/hal/command/cdbInterface.h"
#include "os_common/hal/deviceBase.h"
#include "os_common/image/ImageInterface.h"
#include "os_common/xml/file/ComponentXmlHandler.h"
#include "platform/testing.h"
#include "pyrel_expected_records.h"
#include "sim/deferred_update_engine.h"
#include "support/storage_api_double.h"

namespace {

using Ostrel::SCPyrel;
using pyreltest::Record;

// 2026-03-09 14:05:07 on the default machine, whose local time is UTC.
constexpr int64_t kWallClock = 1773065107000;
// Packs the year into the upper 16 bits, the month into bits 15:8 and the day into bits 7:0, as
// the status record is expected to hold the wall clock above.
constexpr uint32_t kRequestDate = 2026 * 65536 + 3 * 256 + 9;
// Packs hour, minute and second the same way as the date.
constexpr uint32_t kRequestTime = 14 * 65536 + 5 * 256 + 7;

constexpr const char* kDrive = "drive";
constexpr const char* kComponentFile = "ZK100234.xml";
constexpr const char* kModel = "MAKERSIMDISK-SAS-600";
// Chunk size the default cases expect for each download instruction, so the three-chunk image used
// below is 3 * 32768 = 98304 bytes.
constexpr uint32_t kChunk = 32768;
// 1310720 = 40 * 32768, so the 46 instructions of the unrefitted case are request sense, 40
// downloads, sleep, reset and the three restart records.
constexpr uint32_t kLargeImage = 1310720;

// An image held in memory, of recognisable bytes.
class MemoryImage : public ImageInterface {
public:
    // Each byte is i * 7 + i / 512, cut to 8 bits, so content also shifts from one 512-byte block
    // to the next and a misplaced or shifted copy shows up in the byte comparison.
    explicit MemoryImage(uint32_t size) : bytes(size)
    {
        for (uint32_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
        }
    }
    // A zero-size image answers null, which the empty-image cases rely on to reach the builder's
    // null-pointer refusal.
    uint8_t* data() override { return bytes.empty() ? nullptr : bytes.data(); }
    uint64_t size() override { return bytes.size(); }
    uint8_t* apply(ImageOperator&) override { return nullptr; }

    std::vector<uint8_t> bytes;
};

// The scripted interface with a drive that answers the unit serial number
// page when it is given one.
class SerialPageDouble : public haltest::StorageApiDouble {
public:
    // The base double decides whether the call succeeds; only then are up to size bytes of
    // serialPage copied over the buffer, whatever page was asked for, and an empty serialPage
    // leaves the buffer as the base call left it.
    bool SCSI_InquiryVPD(const std::string& id, uint8_t page, uint8_t* buffer, uint32_t size) override
    {
        if (!StorageApiDouble::SCSI_InquiryVPD(id, page, buffer, size)) {
            return false;
        }
        std::copy_n(serialPage.begin(), std::min<size_t>(size, serialPage.size()), buffer);
        return true;
    }

    // Raw page bytes returned by every successful VPD inquiry; only the serial-number test sets
    // them.
    std::vector<uint8_t> serialPage;
};

// The order must match the values array in setDrive, which is indexed by this enum's integer
// value.
enum class Interface { Sas, SolidStateSas, Sata, SolidStateSata, Nvme };

// What the script's fixed records hold besides the constants.
struct RequestFields {
    // Update flags expected in the request record's second word, script byte 96.
    uint32_t flags;
    std::string oldRomVersion;  // as many bytes as characters
    std::string engine;         // empty: four zero bytes
    // Goes into the 4-byte revision field at script byte 168.
    std::string firmwareRevision;
    // The new component version, written into both 4-byte version fields at bytes 132 and 136.
    std::string version;
};

// Writes exactly width bytes starting at at: text's characters first, then pad. Longer text is
// cut, and bytes must already hold at + width entries.
void putText(std::vector<uint8_t>& bytes, size_t at, const std::string& text, size_t width, char pad)
{
    for (size_t i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<uint8_t>(i < text.size() ? text[i] : pad);
    }
}

// zlib CRC-32 seeded with 0 over length bytes starting at at.
uint32_t crcOf(const std::vector<uint8_t>& bytes, size_t at, size_t length)
{
    return static_cast<uint32_t>(crc32(0, bytes.data() + at, static_cast<uInt>(length)));
}

// The whole script, field by field from the format's tables.
std::vector<uint8_t> expectedScript(const RequestFields& fields, const std::vector<Record>& records,
                                    const std::vector<uint8_t>& image)
{
    // The layout is 204 fixed bytes (header 48, status 44, request 112), then one 40-byte record
    // per instruction, then the image; five records and a 98304-byte image give 204 + 200 + 98304
    // = 98708 bytes.
    const uint32_t n = static_cast<uint32_t>(records.size());
    std::vector<uint8_t> b(204 + 40 * n + image.size(), 0);
    using pyreltest::put32;
    // DDFF_HEADER
    put32(&b[0], 0x436C4272);
    // The header holds its own size, then an offset, size and CRC slot for each section: status at
    // 12 to 20, request with its records at 24 to 32, image at 36 to 44.
    put32(&b[4], 48);
    put32(&b[12], 48);
    put32(&b[16], 44);
    put32(&b[24], 92);
    put32(&b[28], 112 + 40 * n);
    put32(&b[36], 204 + 40 * n);
    put32(&b[40], static_cast<uint32_t>(image.size()));
    // DDFF_STATUS
    put32(&b[48], 44);
    put32(&b[56], 1);
    put32(&b[60], kRequestDate);
    put32(&b[64], kRequestTime);
    // The width is the string's own length, per the field's comment, not a fixed field size.
    putText(b, 76, fields.oldRomVersion, fields.oldRomVersion.size(), ' ');
    // DDFF_REQUEST
    put32(&b[92], 112);
    put32(&b[96], fields.flags);
    // Component file name, space-padded to 32 bytes.
    putText(b, 100, kComponentFile, 32, ' ');
    putText(b, 132, fields.version, 4, ' ');
    putText(b, 136, fields.version, 4, ' ');
    // An empty engine writes no bytes and leaves the zeros the vector was created with.
    putText(b, 140, fields.engine, fields.engine.size(), ' ');
    // Vendor and product are kModel split after its eighth character.
    putText(b, 144, "MAKERSIM", 8, ' ');
    putText(b, 152, "DISK-SAS-600", 16, ' ');
    putText(b, 168, fields.firmwareRevision, 4, ' ');
    // The fixture's serial, right-aligned in 16 characters and then zero-padded to 20; the
    // serial-number test expects the same bytes when the page is not usable.
    putText(b, 172, "      SN12345678", 20, '\0');
    // Where the instruction records start within the request (92 + 112 = 204), how many there are,
    // and 40 bytes each.
    put32(&b[192], 112);
    put32(&b[196], n);
    put32(&b[200], 40);
    for (uint32_t i = 0; i < n; ++i) {
        std::copy(records[i].begin(), records[i].end(), b.begin() + 204 + 40 * i);
    }
    std::copy(image.begin(), image.end(), b.begin() + 204 + 40 * n);
    // CRCs go in last, once the bytes they cover are final. The header CRC at 8 covers bytes 12 to
    // 47, which include the three section CRCs, so it must come after them.
    put32(&b[20], crcOf(b, 48, 44));
    put32(&b[32], crcOf(b, 92, 112 + 40 * n));
    put32(&b[44], crcOf(b, 204 + 40 * n, image.size()));
    put32(&b[8], crcOf(b, 12, 36));
    return b;
}

std::vector<Record> concat(const std::vector<std::vector<Record>>& parts)
{
    std::vector<Record> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The instructions that follow the download on every script.
std::vector<Record> restart()
{
    return {pyreltest::ctrlSleep(2000), pyreltest::startStopUnit(), pyreltest::testUnitReady()};
}

class PyrelScript : public testing::Test {
protected:
    // The machine is reset before the virtual clock and wall clock are set, so every test starts
    // from the same time. The component file and the default drive follow.
    void SetUp() override
    {
        plat::test::resetMachine();
        clock = std::make_unique<plat::test::VirtualClockScope>();
        plat::test::setWallClock(kWallClock);
        component.parse(installertest::componentXml(kComponentFile));
        defaultDrive();
    }

    // A SAS drive of SPC-4 without TFWDL, revision XQD4.
    void defaultDrive()
    {
        // The drive has to be registered before any attribute can be set on it.
        api.add(kDrive, "", api.PhysicalDriveAttrNameType);
        setDrive(Interface::Sas, "XQD4", "6", "0", "0");
        api.set(kDrive, api.PhysicalDriveAttrModel, kModel);
        api.set(kDrive, api.PhysicalDriveAttrSerialNumber, "SN12345678");
    }

    // Releases the virtual clock scope taken in SetUp.
    void TearDown() override { clock.reset(); }

    void setDrive(Interface interface, const std::string& firmware, const std::string& spcRevision,
                  const std::string& activate, const std::string& tfwdl)
    {
        // Indexed by Interface's integer value, so this order has to follow the enum.
        const std::string* values[] = {&api.PhysicalDriveAttrInterfaceValueSAS,
                                       &api.PhysicalDriveAttrInterfaceValueSSSAS,
                                       &api.PhysicalDriveAttrInterfaceValueSATA,
                                       &api.PhysicalDriveAttrInterfaceValueSSSATA,
                                       &api.PhysicalDriveAttrInterfaceValueNVME};
        api.set(kDrive, api.PhysicalDriveAttrInterface, *values[static_cast<int>(interface)]);
        api.set(kDrive, api.PhysicalDriveAttrFirmware, firmware);
        api.set(kDrive, api.PhysicalDriveAttrSPCRev, spcRevision);
        api.set(kDrive, api.PhysicalDriveAttrActivateUcode, activate);
        api.set(kDrive, api.PhysicalDriveAttrTFWDL, tfwdl);
    }

    // Copies the current buffer, so the result survives a later build or clear.
    std::vector<uint8_t> built() const
    {
        return std::vector<uint8_t>(pyrel.getBuffer(), pyrel.getBuffer() + pyrel.getBufferSize());
    }

    // Builds with the given image size, mode, kind and limit and version XQD5.
    void build(uint32_t imageSize, int32_t mode, bool immediate, uint64_t limit, const std::string& version = "XQD5")
    {
        // The image is kept in the fixture so that it outlives the build and its bytes can be put
        // into the expected script.
        image = std::make_unique<MemoryImage>(imageSize);
        pyrel.build(drive, component, *image, version, mode, immediate, limit);
    }

    std::unique_ptr<plat::test::VirtualClockScope> clock;
    SerialPageDouble api;
    // Declared after api, so the interface it points to is constructed first.
    hal::DeviceBase drive{kDrive, &api};
    Ostrel::ComponentXmlHandler component;
    std::unique_ptr<MemoryImage> image;
    SCPyrel pyrel;
};

TEST_F(PyrelScript, ScriptsForATableOfDrives)
{
    using namespace pyreltest;
    struct Case {
        const char* label;
        Interface interface;
        const char* firmware;
        const char* spcRevision;
        const char* activate;
        const char* tfwdl;
        int32_t mode;
        bool immediate;
        uint64_t limit;
        uint32_t imageSize;
        RequestFields fields;
        std::vector<Record> records;
    };
    // Three chunks, 98304 bytes.
    const uint32_t three = 3 * kChunk;
    // Flags are 0x10 for immediate builds and 0 for deferred ones, because XQD4 and the SATA
    // revisions differ from XQD5. The limit counts fixed bytes plus records, not the image: 46
    // records need 204 + 46 * 40 = 2044 bytes, over 1024 but within 4096, and 20 refitted records
    // need 1004.
    const Case cases[] = {
        {"SAS SPC-4 activate 0, mode 7 immediate: last chunk activates, sleep and reset follow",
         Interface::Sas, "XQD4", "6", "0", "0", 7, true, 4096, three,
         {0x10, "XQD4", "0101", "XQD4", "XQD5"},
         concat({{requestSense()}, downloads(7, three, kChunk, 0x60), {ctrlSleep(10000), busDeviceReset()}, restart()})},
        {"solid-state SAS SPC-4 activate 2, mode 7 immediate: no activation flags, reset without sleep",
         Interface::SolidStateSas, "XQD4", "6", "2", "0", 7, true, 4096, three,
         {0x10, "XQD4", "0101", "XQD4", "XQD5"},
         concat({{requestSense()}, downloads(7, three, kChunk, 0), {busDeviceReset()}, restart()})},
        {"SAS SPC-4 activate 1, mode 5 deferred: one download, no reset",
         Interface::Sas, "XQD4", "6", "1", "0", 5, false, 4096, three,
         {0x00, "XQD4", "0101", "XQD4", "XQD5"},
         concat({{requestSense(), writeBuffer(5, 0, three, 0)}, restart()})},
        {"SAS SPC-3 with TFWDL, mode 5 immediate: no activation flags",
         Interface::Sas, "XQD4", "5", "0", "1", 5, true, 4096, three,
         {0x10, "XQD4", "0101", "XQD4", "XQD5"},
         concat({{requestSense(), writeBuffer(5, 0, three, 0)}, restart()})},
        {"SAS SPC-3 three-character revision, mode 5 immediate",
         Interface::Sas, "D04", "5", "0", "0", 5, true, 4096, three,
         {0x10, "D04", "0101", "D04", "XQD5"},
         concat({{requestSense(), writeBuffer(5, 0, three, 0x60)}, restart()})},
        {"SATA eight-character revision, mode 7 immediate: SATA counts as activate 1 without TFWDL",
         Interface::Sata, "ABCDEFGH", "6", "2", "1", 7, true, 4096, three,
         {0x10, "EFGH", "0102", "ABCD", "XQD5"},
         concat({{requestSense()}, downloads(7, three, kChunk, 0x60), restart()})},
        {"SAS mode 14 immediate: activation instruction with its flags",
         Interface::Sas, "XQD4", "6", "0", "0", 14, true, 4096, three,
         {0x10, "XQD4", "0101", "XQD4", "XQD5"},
         concat({{requestSense()}, downloads(14, three, kChunk, 0), {activateMicrocode(0x64)}, restart()})},
        {"SAS mode 14 immediate with TFWDL: activation without flags",
         Interface::Sas, "XQD4", "6", "0", "1", 14, true, 4096, three,
         {0x10, "XQD4", "0101", "XQD4", "XQD5"},
         concat({{requestSense()}, downloads(14, three, kChunk, 0), {activateMicrocode(0x04)}, restart()})},
        {"SAS mode 13 deferred",
         Interface::Sas, "XQD4", "6", "0", "0", 13, false, 1024, three,
         {0x00, "XQD4", "0101", "XQD4", "XQD5"},
         concat({{requestSense()}, downloads(13, three, kChunk, 0), {activateMicrocode(0x04)}, restart()})},
        {"solid-state SATA mode 14 deferred",
         Interface::SolidStateSata, "XQD4", "6", "0", "0", 14, false, 4096, three,
         {0x00, "XQD4", "0102", "XQD4", "XQD5"},
         concat({{requestSense()}, downloads(14, three, kChunk, 0), {activateMicrocode(0x04)}, restart()})},
        {"NVMe, mode 7 deferred: no engine version",
         Interface::Nvme, "XQD4", "5", "0", "0", 7, false, 4096, three,
         {0x00, "XQD4", "", "XQD4", "XQD5"},
         concat({{requestSense()}, downloads(7, three, kChunk, 0), restart()})},
        {"limit 1024 refits 46 instructions into 20 with 93696-byte chunks",
         Interface::Sas, "XQD4", "6", "0", "0", 7, true, 1024, kLargeImage,
         {0x10, "XQD4", "0101", "XQD4", "XQD5"},
         concat({{requestSense()}, downloads(7, kLargeImage, 93696, 0x60), {ctrlSleep(10000), busDeviceReset()},
                 restart()})},
        {"limit 4096 holds the same 46 instructions",
         Interface::Sas, "XQD4", "6", "0", "0", 7, true, 4096, kLargeImage,
         {0x10, "XQD4", "0101", "XQD4", "XQD5"},
         concat({{requestSense()}, downloads(7, kLargeImage, kChunk, 0x60), {ctrlSleep(10000), busDeviceReset()},
                 restart()})},
        {"mode 5 is never refitted, whatever the limit",
         Interface::Sas, "XQD4", "6", "0", "0", 5, true, 300, kLargeImage,
         {0x10, "XQD4", "0101", "XQD4", "XQD5"},
         concat({{requestSense(), writeBuffer(5, 0, kLargeImage, 0x60), ctrlSleep(10000), busDeviceReset()},
                 restart()})},
    };
    // One fixture serves every case: setDrive overwrites all five attributes it handles, and build
    // replaces the image and rebuilds. The model and serial stay as defaultDrive set them.
    for (const Case& c : cases) {
        setDrive(c.interface, c.firmware, c.spcRevision, c.activate, c.tfwdl);
        build(c.imageSize, c.mode, c.immediate, c.limit);
        const std::vector<uint8_t> expected = expectedScript(c.fields, c.records, image->bytes);
        const std::vector<uint8_t> actual = built();
        ASSERT_EQ(actual.size(), expected.size()) << c.label;
        // Comparing byte by byte lets a failure name the first differing offset instead of
        // printing both buffers.
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(actual[i], expected[i]) << c.label << ": first difference at byte " << i;
        }
        // The simulated controller takes the script as it is.
        const sim::DeferredUpdateCheck check = sim::checkDeferredUpdateScript(actual);
        // gtest builds the streamed message only when the assertion fails, so refusal.value() is
        // read only when a refusal exists.
        ASSERT_TRUE(check.accepted()) << c.label << ": " << sim::describe(check.refusal.value());
        EXPECT_EQ(check.script->instructions.size(), c.records.size()) << c.label;
    }
}

TEST_F(PyrelScript, UpdateFlagsCompareDriveAndNewVersion)
{
    struct Case {
        const char* drive;
        const char* version;
        bool immediate;
        uint32_t flags;
    };
    // Same revisions give 0x04, XQE1 against XQD5 gives 0x02 and XQD4 gives 0; an immediate build
    // adds 0x10 to each.
    const Case cases[] = {
        {"XQD5", "XQD5", false, 0x04}, {"XQD5", "XQD5", true, 0x14}, {"XQE1", "XQD5", false, 0x02},
        {"XQE1", "XQD5", true, 0x12},  {"XQD4", "XQD5", false, 0x00},
    };
    for (const Case& c : cases) {
        api.set(kDrive, api.PhysicalDriveAttrFirmware, c.drive);
        build(kChunk, 7, c.immediate, 4096, c.version);
        // The request record starts at 92, so its flags word is script byte 96.
        EXPECT_EQ(pyreltest::get32(pyrel.getBuffer() + 96), c.flags) << c.drive << " to " << c.version;
    }
}

TEST_F(PyrelScript, ModelSplitsIntoVendorAndProduct)
{
    api.set(kDrive, api.PhysicalDriveAttrModel, "VENDOR01P");
    build(kChunk, 7, false, 4096);
    // Vendor sits 52 bytes into the request (script byte 144) and product at 60 (152). The ninth
    // character onward, here "P", is space-padded to 16.
    const uint8_t* request = pyrel.getBuffer() + 92;
    EXPECT_EQ(std::string(request + 52, request + 60), "VENDOR01");
    EXPECT_EQ(std::string(request + 60, request + 76), "P" + std::string(15, ' '));
}

TEST_F(PyrelScript, SerialNumberFromTheUnitSerialNumberPage)
{
    const std::string serial = "ZA1B2C3D4E5F6G7H8I9J";
    struct Case {
        const char* label;
        std::vector<uint8_t> page;
        std::string stored;  // 20 bytes
    };
    // VPD header: page code 0x80 in byte 1 and page length 0x14 = 20 in byte 3, followed by the 20
    // serial characters.
    std::vector<uint8_t> page = {0x00, 0x80, 0x00, 0x14};
    page.insert(page.end(), serial.begin(), serial.end());
    std::vector<uint8_t> tooLong = page;
    // A stated length of 64 makes the builder ignore the page and fall back to the drive's serial
    // attribute.
    tooLong[3] = 64;
    std::vector<uint8_t> otherPage = page;
    // A page code other than 0x80 falls back the same way.
    otherPage[1] = 0x83;
    const Case cases[] = {
        {"page answered", page, serial},
        {"page length of 64 or more", tooLong, "      SN12345678" + std::string(4, '\0')},
        {"another page", otherPage, "      SN12345678" + std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        api.serialPage = c.page;
        build(kChunk, 7, false, 4096);
        // The serial field is 80 bytes into the request record, script byte 172.
        const uint8_t* stored = pyrel.getBuffer() + 92 + 80;
        EXPECT_EQ(std::string(stored, stored + 20), c.stored) << c.label;
    }
}

TEST_F(PyrelScript, TimeStampWithoutLocalTime)
{
    // A negative wall clock leaves no local time, and both the date and time words (script bytes
    // 60 and 64) then read all ones.
    plat::test::setWallClock(-5000);
    build(kChunk, 7, false, 4096);
    EXPECT_EQ(pyreltest::get32(pyrel.getBuffer() + 48 + 12), 0xFFFFFFFFu);
    EXPECT_EQ(pyreltest::get32(pyrel.getBuffer() + 48 + 16), 0xFFFFFFFFu);
}

TEST_F(PyrelScript, BuildingAgainStartsFromEmpty)
{
    build(3 * kChunk, 7, true, 1024);
    const std::vector<uint8_t> first = built();
    // A larger build with a different limit runs in between, and the third build must still equal
    // the first byte for byte.
    build(kLargeImage, 7, true, 4096);
    build(3 * kChunk, 7, true, 1024);
    EXPECT_EQ(built(), first);

    // After clear the buffer is released, with a null pointer and a size of zero.
    pyrel.clear();
    EXPECT_EQ(pyrel.getBuffer(), nullptr);
    EXPECT_EQ(pyrel.getBufferSize(), 0u);
}

// Runs a build and answers "message|details" of the framework exception it
// throws ("" when it throws none).
template <typename Build>
std::string failureOf(Build build)
{
    try {
        build();
    } catch (const RuntimeExceptionBase& e) {
        return e.message() + "|" + e.details();
    }
    return "";
}

TEST_F(PyrelScript, RequiredAttributes)
{
    const std::string* required[] = {&api.PhysicalDriveAttrFirmware,     &api.PhysicalDriveAttrInterface,
                                      &api.PhysicalDriveAttrModel,        &api.PhysicalDriveAttrSerialNumber,
                                      &api.PhysicalDriveAttrSPCRev,       &api.PhysicalDriveAttrTFWDL,
                                      &api.PhysicalDriveAttrActivateUcode};
    // Blanks one attribute at a time and restores it afterwards, so each build can fail only on
    // the attribute under test.
    for (const std::string* identifier : required) {
        const std::string kept = drive.getAttribute(*identifier);
        api.set(kDrive, *identifier, "");
        EXPECT_EQ(failureOf([&] { build(kChunk, 7, false, 4096); }),
                  "Received an empty string|Empty value for attribute: " + *identifier);
        api.set(kDrive, *identifier, kept);
    }
}

TEST_F(PyrelScript, Refusals)
{
    struct Case {
        const char* label;
        std::function<void()> prepare;
        int32_t mode;
        uint64_t limit;
        uint32_t imageSize;
        std::string version;
        std::string failure;
    };
    // 444 = 204 fixed bytes + 6 * 40 for request sense, sleep, reset and the three restart
    // records, so not one download fits; 100 is below the fixed bytes alone.
    const Case cases[] = {
        {"model of eight characters", [&] { api.set(kDrive, api.PhysicalDriveAttrModel, "VENDOR01"); }, 7, 4096,
         kChunk, "XQD5",
         "Received a string with an invalid length|Invalid size of attribute model from disk: There needs to be "
         "more than 8 characters for vendor and product ID"},
        {"SAS revision of five characters", [&] { api.set(kDrive, api.PhysicalDriveAttrFirmware, "XQD41"); }, 7,
         4096, kChunk, "XQD5",
         "Received a string with an invalid length|Expected valid string length for OldRomVersion (XQD41): (5/4)"},
        {"empty version", [] {}, 7, 4096, kChunk, "",
         "Received an empty string|Expected non-empty strings for OldRomVersion:(XQD4)and ComponentVersion:()"},
        {"empty image", [] {}, 7, 4096, 0, "XQD5", "Tried to handle a null pointer|Null pointer to FW image"},
        {"no room for the downloads within the limit", [] {}, 7, 444, kLargeImage, "XQD5",
         "Failed attempt to write past Pyrel command data|No room for the download instructions within 444 bytes"},
        {"limit below the fixed records", [] {}, 7, 100, kLargeImage, "XQD5",
         "Failed attempt to write past Pyrel command data|No room for the download instructions within 100 bytes"},
        {"unknown download mode", [] {}, 9, 4096, kChunk, "XQD5",
         "CDB was created with invalid parameters|Unknown WriteBuffer mode 9"},
    };
    for (const Case& c : cases) {
        // Each case starts again from the default drive, undoing the previous case's prepare step.
        defaultDrive();
        c.prepare();
        EXPECT_EQ(failureOf([&] { build(c.imageSize, c.mode, true, c.limit, c.version); }), c.failure) << c.label;
    }
}

TEST_F(PyrelScript, EmptyImageQueuesNoDownload)
{
    // The refusal comes after the non-download records are queued, so the buffer keeps 204 + 6 *
    // 40 = 444 bytes.
    EXPECT_THROW(build(0, 7, false, 4096), SCPyrel::InvalidNullPointerException);
    // Request sense, sleep, reset, sleep, start, test unit ready and no data.
    EXPECT_EQ(pyrel.getBufferSize(), 204u + 6 * 40);
}

TEST_F(PyrelScript, DeviceWithoutInterface)
{
    // The device has no interface and the image is non-empty, so the refusal can only come from
    // the interface.
    hal::DeviceBase orphan(kDrive, nullptr);
    MemoryImage bytes(kChunk);
    EXPECT_EQ(failureOf([&] { pyrel.build(orphan, component, bytes, "XQD5", 7, false, 4096); }),
              "Tried to handle a null pointer|Null pointer to device interface");
}

} // namespace
