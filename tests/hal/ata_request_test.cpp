/*
 * Tests AtaRequest, which turns either an ATA command, feature, LBA, count and optional buffer, or
 * an ATA pass-through CDB, into task-file registers, a data direction and a sense area. The first
 * test lists which argument combinations construct and which throw, compared by the text
 * haltest::failureOf returns. The others check the registers filled for 28- and 48-bit commands,
 * the round trip from CDBs made by the hal command classes, and the 16-bit block count of DOWNLOAD
 * MICROCODE.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "os_common/hal/command/ataPassThrough16.h"
#include "os_common/hal/command/ataRequest.h"
#include "hal_test_helpers.h"

using hal::AtaRequest;

namespace {

std::string failureOf(const std::function<void()>& build)
{
    // Passes the same path argument for every call in this file.
    return haltest::failureOf("..\\os_common\\hal\\command\\ataRequest", build);
}

}  // namespace

TEST(AtaRequest, CommandTableAndConsistencyChecks)
{
    uint8_t buffer[1024];
    const std::string unsupported = "Unsupported ATA command and/or feature values@49";
    const std::string countBuffer = "Inconsistent combination of count, buffer and size parameter values@59";
    const std::string sizeDirection = "Inconsistent combination of size and direction parameter values@64";
    const std::string countSize = "Count parameter value exceeds size parameter value@68";
    const std::string tooLarge28 = "Parameter value too large for a 28b command@81";
    const std::string tooLarge48 = "Parameter value too large for a 28b command@86";
    struct Case {
        uint16_t command;
        uint16_t feature;
        uint64_t lba;
        uint16_t count;
        bool withBuffer;
        uint32_t size;
        std::string failure;
    };
    // An empty failure means construction has to succeed. For 0x92, LBA (7:0) is the block count's
    // high byte, so count 0 with LBA 1 states 256 blocks, more than 1024 bytes hold. LBA 2^28 is
    // refused while 2^28 - 256 passes.
    const Case cases[] = {
        {0xB0, 0xD0, 0, 1, true, 512, unsupported},
        {0xC8, 0, 0, 1, true, 512, unsupported},
        {0xB0, 0xD5, 0xC24F00, 1, true, 512, ""},
        {0xEC, 0, 0, 1, true, 256, countSize},
        {0xEC, 0, 0, 1, false, 512, countBuffer},
        {0xEC, 0, 0, 1, true, 0, countBuffer},
        {0xEC, 0, 0, 0, false, 0, sizeDirection},
        {0x08, 0, 0, 0, true, 512, countBuffer},
        {0x08, 0, 0, 1, true, 512, sizeDirection},
        {0x08, 0, 0, 0, false, 0, ""},
        {0x92, 0x0F, 0, 0, false, 0, ""},  // activation moves no data
        {0x92, 0x0F, 0, 1, true, 512, sizeDirection},
        {0x93, 0x03, 0, 0, false, 0, sizeDirection},
        {0x92, 0x103, 0, 1, true, 512, tooLarge28},
        {0x92, 0x03, 0, 0x101, true, 0x101 * 512, tooLarge28},
        {0x92, 0x03, uint64_t{1} << 28, 1, true, 512, tooLarge28},
        {0x92, 0x03, (uint64_t{1} << 28) - 256, 1, true, 512, ""},
        // DOWNLOAD MICROCODE's block count: count (7:0), then LBA (7:0).
        {0x92, 0x07, 0x01, 0, true, 1024, countSize},
        {0x92, 0x07, 0x01, 0, false, 0, countBuffer},
        {0x92, 0x07, 0x01, 0x2C, true, 0x2C * 512, countSize},
        {0x93, 0x03, 0x4000, 0, false, 0, sizeDirection},
        {0x92, 0x0F, 0x01, 0, false, 0, countBuffer},
        {0x2F, 0, uint64_t{1} << 48, 1, true, 512, tooLarge48},
        {0x2F, 0x0100, (uint64_t{1} << 48) - 1, 0x0101, true, 1024, countSize},
    };
    for (const Case& c : cases) {
        // Constructs inside the helper, so a throw becomes its text and a successful construction
        // becomes an empty string.
        EXPECT_EQ(c.failure, failureOf([&] {
                      AtaRequest request(c.command, c.feature, c.lba, c.count, c.withBuffer ? buffer : nullptr, c.size);
                  }))
            << std::hex << c.command << "/" << c.feature << "/" << c.count << "/" << c.lba;
    }
}

TEST(AtaRequest, FillsTaskFilesDirectionAndResultArea)
{
    uint8_t buffer[512];
    // LBA 0x1_00000004 in a 48-bit command: bits 7:0 go to the current LBA low and bits 39:32 to
    // the previous task file's LBA mid.
    AtaRequest readLog(0x2F, 0, (uint64_t{0x01} << 32) | 0x04, 1, buffer, sizeof buffer);
    // Directions seen here: 0 for READ LOG EXT's data-in, 2 for DOWNLOAD MICROCODE's data-out, 5
    // for no data.
    EXPECT_EQ(0u, readLog.u32Direction);
    EXPECT_EQ(30u, readLog.u32Timeout);
    EXPECT_EQ(0x2F, readLog.currentTaskFile.bCommand);
    EXPECT_EQ(1, readLog.currentTaskFile.bCount);
    EXPECT_EQ(0x04, readLog.currentTaskFile.bLbaLow);
    EXPECT_EQ(0x00, readLog.currentTaskFile.bLbaMid);
    EXPECT_EQ(0x00, readLog.currentTaskFile.bLbaHigh);
    EXPECT_EQ(0x00, readLog.previousTaskFile.bLbaLow);
    EXPECT_EQ(0x01, readLog.previousTaskFile.bLbaMid);
    EXPECT_EQ(0x00, readLog.previousTaskFile.bLbaHigh);
    EXPECT_EQ(0, readLog.currentTaskFile.bDevice);
    EXPECT_EQ(buffer, readLog.pData);
    EXPECT_EQ(512u, readLog.u32DataLength);
    // The sense pointer aims at the request's own resultArea, 32 bytes long.
    EXPECT_EQ(readLog.resultArea, readLog.pSense);
    EXPECT_EQ(32u, readLog.u32SenseLength);

    AtaRequest reset(0x08, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(5u, reset.u32Direction);
    EXPECT_EQ(nullptr, reset.pData);
    EXPECT_EQ(reset.resultArea, reset.pSense);

    // 0x0ABCDE00 fits in 28 bits: bits 27:24 go to the device register and the previous task file
    // stays clear.
    AtaRequest download(0x92, 0x03, 0x0ABCDE00, 1, buffer, sizeof buffer);
    EXPECT_EQ(2u, download.u32Direction);
    EXPECT_EQ(0x0A, download.currentTaskFile.bDevice);  // LBA bits 27:24
    EXPECT_EQ(0, download.previousTaskFile.bLbaLow);
}

TEST(AtaRequest, FromPassThroughCdbKeepsEveryLbaBit)
{
    uint8_t buffer[64 * 512];
    hal::ATAReadLogExt readLog;
    // 0x0102 comes back split: 0x02 in the current LBA mid and 0x01 in the previous LBA mid.
    readLog.setup(0x04, 0x0102, 1);
    AtaRequest fromReadLog(readLog.getCdb(), buffer, 512);
    EXPECT_EQ(0x2F, fromReadLog.currentTaskFile.bCommand);
    EXPECT_EQ(0x04, fromReadLog.currentTaskFile.bLbaLow);
    EXPECT_EQ(0x02, fromReadLog.currentTaskFile.bLbaMid);
    EXPECT_EQ(0x01, fromReadLog.previousTaskFile.bLbaMid);

    hal::ATADownloadMicrocode download;
    // With 64-block segments, offset 0x0123 comes back as LBA mid 0x23 and LBA high 0x01 with LBA
    // low 0, and the count register holds 64.
    download.setDefaultSegmentSize(64);
    uint32_t offset = 0x0123;
    uint32_t remaining = 64;
    download.nextSegment(0x03, offset, remaining);
    AtaRequest fromDownload(download.getCdb(), buffer, sizeof buffer);
    EXPECT_EQ(0x92, fromDownload.currentTaskFile.bCommand);
    EXPECT_EQ(0x03, fromDownload.currentTaskFile.bFeature);
    EXPECT_EQ(64, fromDownload.currentTaskFile.bCount);
    EXPECT_EQ(0x00, fromDownload.currentTaskFile.bLbaLow);
    EXPECT_EQ(0x23, fromDownload.currentTaskFile.bLbaMid);
    EXPECT_EQ(0x01, fromDownload.currentTaskFile.bLbaHigh);

    // A 28-bit address above 2^24 travels in the device nibble and comes back.
    hal::ATAPassThrough16 wide;
    wide.setup(0x03, 1, 0x0ABCDE00, 0x92, false, 5, true, 512);
    AtaRequest fromWide(wide.getCdb(), buffer, 512);
    EXPECT_EQ(0x00, fromWide.currentTaskFile.bLbaLow);
    EXPECT_EQ(0xDE, fromWide.currentTaskFile.bLbaMid);
    EXPECT_EQ(0xBC, fromWide.currentTaskFile.bLbaHigh);
    EXPECT_EQ(0x0A, fromWide.currentTaskFile.bDevice);

    hal::ATADeviceReset reset;
    // A reset CDB with no buffer gives direction 5.
    AtaRequest fromReset(reset.getCdb(), nullptr, 0);
    EXPECT_EQ(5u, fromReset.u32Direction);

    // The activation that ends a deferred download goes without data.
    offset = 0;
    remaining = 0;
    download.nextSegment(0x0F, offset, remaining);
    AtaRequest fromActivation(download.getCdb(), nullptr, 0);
    EXPECT_EQ(5u, fromActivation.u32Direction);
    EXPECT_EQ(0x0F, fromActivation.currentTaskFile.bFeature);
    EXPECT_EQ(0x92, fromActivation.currentTaskFile.bCommand);
    EXPECT_EQ(nullptr, fromActivation.pData);

    // A CDB that is not an ATA pass-through and a null CDB both throw the unsupported-command
    // exception.
    const uint8_t notPassThrough[16] = {0x12};
    EXPECT_THROW(AtaRequest(notPassThrough, nullptr, 0), AtaRequest::UnsupportedCommandFeatureException);
    EXPECT_THROW(AtaRequest(nullptr, nullptr, 0), AtaRequest::UnsupportedCommandFeatureException);
}

// A whole image in one DOWNLOAD MICROCODE: the count register takes the low
// byte of its block count and LBA (7:0) the high byte, so a count whose low
// byte is 0 still carries its data.
TEST(AtaRequest, DownloadMicrocodeCarriesSixteenBitsOfBlocks)
{
    struct Case {
        uint32_t blocks;
        uint8_t count;
        uint8_t lbaLow;
    };
    // Count is blocks & 0xFF and LBA low is blocks >> 8: 300 = 0x012C gives 0x2C and 0x01, and 256
    // gives 0x00 and 0x01.
    const Case cases[] = {{128, 0x80, 0x00}, {255, 0xFF, 0x00}, {256, 0x00, 0x01}, {300, 0x2C, 0x01},
                          {512, 0x00, 0x02}, {0xFFFF, 0xFF, 0xFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        std::vector<uint8_t> image(c.blocks * 512);
        hal::ATADownloadMicrocode download;
        uint32_t offset = 0;
        // All blocks remain, so the whole image goes in one segment.
        uint32_t remaining = c.blocks;
        download.nextSegment(0x07, offset, remaining);
        const AtaRequest request(download.getCdb(), image.data(), static_cast<uint32_t>(image.size()));
        EXPECT_EQ(2u, request.u32Direction);
        EXPECT_EQ(0x07, request.currentTaskFile.bFeature);
        EXPECT_EQ(c.count, request.currentTaskFile.bCount);
        EXPECT_EQ(c.lbaLow, request.currentTaskFile.bLbaLow);
        EXPECT_EQ(0, request.currentTaskFile.bLbaMid);
        EXPECT_EQ(0, request.previousTaskFile.bCount);
        EXPECT_EQ(image.data(), request.pData);
        EXPECT_EQ(image.size(), request.u32DataLength);
        // One block short of what the command states is refused.
        EXPECT_THROW(AtaRequest(download.getCdb(), image.data(), static_cast<uint32_t>(image.size() - 512)),
                     AtaRequest::CountExceedsSizeException);
    }
}
