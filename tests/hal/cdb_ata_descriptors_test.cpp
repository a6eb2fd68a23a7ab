/*
 * Checks that the ATA pass-through descriptors encode their 16-byte CDBs field by field and reject
 * bad parameters with an exact reason string. Each test builds a descriptor, calls setup or
 * nextSegment, and compares the bytes from cdbOf or the text from reasonOf; an empty reason means
 * the call was accepted. The microcode tests step a caller-held block offset and remaining count
 * through repeated nextSegment calls, which move them only when the call succeeds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "os_common/hal/command/ataPassThrough16.h"
#include "hal_test_helpers.h"

using haltest::cdbOf;
using haltest::reasonOf;
using testing::ElementsAreArray;

TEST(AtaPassThroughDescriptors, NamedCommandsBuildTheirCdbs)
{
    hal::ATAPassThrough16 fresh;
    // A default-constructed descriptor already holds a complete CDB with zero transfer size, and
    // the device-reset descriptor produces exactly the same bytes.
    EXPECT_THAT(cdbOf(fresh), ElementsAreArray({0x85, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0}));
    EXPECT_EQ(0x85, fresh.getOpcode());
    EXPECT_EQ(0u, fresh.getSegmentSize());

    EXPECT_EQ(cdbOf(fresh), cdbOf(hal::ATADeviceReset{}));

    hal::ATAIdentifyDevice identify;
    EXPECT_THAT(cdbOf(identify), ElementsAreArray({0x85, 0x08, 0x0E, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0}));
    // Segment size is the transfer in bytes: one 512-byte block, matching the count of 1 in byte
    // 6.
    EXPECT_EQ(512u, identify.getSegmentSize());

    hal::ATAReadLogExt readLog;
    // Log address 0x04 goes to byte 8, page 0x0102 splits big-endian over bytes 9 and 10, and the
    // one block becomes count byte 6; byte 1 gains the low extend bit that identify lacks.
    readLog.setup(0x04, 0x0102, 1);
    EXPECT_THAT(cdbOf(readLog),
                ElementsAreArray({0x85, 0x09, 0x0E, 0, 0, 0, 0x01, 0, 0x04, 0x01, 0x02, 0, 0, 0, 0x2F, 0}));
    EXPECT_EQ(512u, readLog.getSegmentSize());

    hal::ATASMARTReadLog smartLog;
    // The log address lands in byte 8 as for the extended read, while bytes 4, 10, 12 and 14 are
    // fixed by the SMART descriptor rather than by setup's arguments.
    smartLog.setup(0xE0, 0, 1);
    EXPECT_THAT(cdbOf(smartLog),
                ElementsAreArray({0x85, 0x08, 0x0E, 0, 0xD5, 0, 0x01, 0, 0xE0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0}));
}

TEST(AtaPassThroughDescriptors, SetupFieldLayout)
{
    hal::ATAPassThrough16 d;
    // A 48-bit data-out UDMA command spreads feature, count and LBA over both halves.
    d.setup(0x1234, 0x0102, 0xAABBCCDDEEFFull, 0x35, true, 11, true, 0x0102 * 512);
    // Byte 1 is the protocol shifted left once plus the extend bit, 11 << 1 | 1 = 0x17; feature
    // and count are big-endian pairs, and the LBA interleaves as byte 7 = bits 31:24 (0xCC), 8 =
    // 7:0 (0xFF), 9 = 39:32 (0xBB), 10 = 15:8 (0xEE), 11 = 47:40 (0xAA), 12 = 23:16 (0xDD).
    EXPECT_THAT(cdbOf(d), ElementsAreArray({0x85, 0x17, 0x06, 0x12, 0x34, 0x01, 0x02, 0xCC, 0xFF, 0xBB, 0xEE, 0xAA,
                                            0xDD, 0x00, 0x35, 0x00}));
    // 28-bit: LBA bits 27:24 ride in the device byte; a count of 256 needs extend.
    d.setup(0, 1, 0x0ABCDEF1, 0xC8, false, 10, true, 512);
    // Without extend the high halves stay zero: 0xF1, 0xDE and 0xBC sit in the low bytes 8, 10 and
    // 12, byte 1 is 10 << 1 = 0x14, and byte 2 reads 0x0E here against 0x06 for the data-out
    // command above.
    EXPECT_THAT(cdbOf(d), ElementsAreArray({0x85, 0x14, 0x0E, 0, 0, 0, 0x01, 0, 0xF1, 0, 0xDE, 0, 0xBC, 0x0A, 0xC8, 0}));
    d.setup(0, 256, 0, 0x25, true, 4, true, 256 * 512);
    // 256 is 0x0100, so the count's high byte holds 1 and its low byte 0.
    EXPECT_EQ(0x01, d.getCdb()[5]);
    EXPECT_EQ(0x00, d.getCdb()[6]);
}

TEST(AtaPassThroughDescriptors, ValidationTable)
{
    struct Case {
        uint16_t feature;
        uint16_t count;
        uint64_t lba;
        bool extend;
        uint8_t protocol;
        bool block;
        uint32_t byteCount;
        const char* reason;
    };
    // Each row breaks one rule, except the last two, which sit exactly on the 28-bit and 48-bit
    // LBA limits and must pass, so the bounds are exclusive at 1 << 28 and 1 << 48.
    const Case cases[] = {
        {0, 0, 0, false, 6, false, 0, "Unrecognized eProtocol value"},
        {0, 0, 0, false, 3, false, 512, "Non-zero byte count with protocol that does not transfer data"},
        {0, 0, 0, false, 4, false, 0, "Zero byte count with protocol that transfers data"},
        {0, 1, uint64_t{1} << 48, true, 4, false, 512, "LBA value out of range for a 48b ATA command"},
        {256, 1, 0, false, 4, false, 512, "Feature value out of range for a 28b ATA command"},
        {0, 256, 0, false, 4, false, 512, "Count value out of range for a 28b ATA command"},
        {0, 1, uint64_t{1} << 28, false, 4, false, 512, "LBA value out of range for a 28b ATA command"},
        {0, 2, 0, false, 4, true, 1000, "Block-oriented command byte count not an integral number of 512-byte blocks"},
        {0, 2, 0, false, 4, true, 512, "Block-oriented command byte count less than value calculated from block count"},
        {0, 20, 0, false, 4, false, 10, "Byte count parameter must be greater than or equal to count parameter"},
        {0, 1, (uint64_t{1} << 28) - 1, false, 4, false, 512, ""},
        {0, 1, (uint64_t{1} << 48) - 1, true, 4, false, 512, ""},
    };
    for (const Case& c : cases) {
        hal::ATAPassThrough16 d;
        EXPECT_EQ(c.reason, reasonOf([&] {
                      d.setup(c.feature, c.count, c.lba, 0x25, c.extend, c.protocol, c.block, c.byteCount);
                  }))
            << "protocol " << int(c.protocol) << " count " << c.count;
    }
}

TEST(AtaPassThroughDescriptors, LogSetupChecks)
{
    struct Case {
        bool smart;
        uint32_t log;
        uint32_t page;
        uint32_t blocks;
        const char* reason;
    };
    // Rejected values are echoed in hex, so 256 reads 0x100; for the SMART read the page must stay
    // below the block count, which the last two rows pin from both sides.
    const Case cases[] = {
        {false, 0x100, 0, 1, "Bad logAddress value (0x100) - must fit into 8 bits"},
        {false, 4, 0x10000, 1, "Bad pageNum value (0x10000) - must fit into 16 bits"},
        {false, 4, 0, 0, "Block count must be non-0"},
        {false, 4, 0, 0x1ab, "Bad block count value (0x1ab) - must fit into 8 bits"},
        {true, 0x1ff, 0, 1, "Bad logAddress value (0x1ff) - must fit into 8 bits"},
        {true, 4, 0, 0, "Block count must be non-0"},
        {true, 4, 0, 256, "Bad block count value (0x100) - must fit into 8 bits"},
        {true, 4, 1, 1, "Page number exceeds 0-based block count"},
        {true, 4, 1, 2, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reason, reasonOf([&] {
                      if (c.smart) {
                          hal::ATASMARTReadLog().setup(c.log, c.page, c.blocks);
                      } else {
                          hal::ATAReadLogExt().setup(c.log, c.page, c.blocks);
                      }
                  }))
            << (c.smart ? "smart " : "ext ") << c.log << "/" << c.page << "/" << c.blocks;
    }
}

TEST(AtaDownloadMicrocodeDescriptor, SegmentsByMode)
{
    hal::ATADownloadMicrocode dm;
    // The default size is in blocks, so segmented modes send at most 64 blocks, 32768 bytes, per
    // call.
    dm.setDefaultSegmentSize(64);
    uint32_t offset = 0;
    uint32_t remaining = 200;
    std::vector<std::pair<uint32_t, uint64_t>> segments;  // block offset before, bytes
    while (remaining != 0) {
        const uint32_t before = offset;
        // nextSegment returns the byte size of the segment it built and advances offset and
        // shrinks remaining by its block count, which is what ends this loop.
        segments.emplace_back(before, dm.nextSegment(0x03, offset, remaining));
        // The reported byte offset of a segment is its starting block offset times 512.
        EXPECT_EQ(uint64_t{before} * 512, dm.getSegmentOffset());
    }
    const std::vector<std::pair<uint32_t, uint64_t>> expected = {
        {0, 64 * 512}, {64, 64 * 512}, {128, 64 * 512}, {192, 8 * 512}};
    EXPECT_EQ(expected, segments);
    // Last segment: 8 blocks at block offset 192.
    EXPECT_THAT(cdbOf(dm), ElementsAreArray({0x85, 0x0A, 0x06, 0, 0x03, 0, 0x08, 0, 0x00, 0, 0xC0, 0, 0x00, 0, 0x92, 0}));

    offset = 0;
    remaining = 300;
    // Mode 0x07 is not capped by the 64-block default: all 300 blocks, 153600 bytes, go in one
    // segment.
    EXPECT_EQ(300u * 512, dm.nextSegment(0x07, offset, remaining));
    // 300 blocks: count holds 0x2C, LBA low the high byte 0x01.
    EXPECT_EQ(0x2C, dm.getCdb()[6]);
    EXPECT_EQ(0x01, dm.getCdb()[8]);

    offset = 0;
    remaining = 0;
    // Mode 0x0F moves no data: it returns 0 and builds a non-data CDB, byte 1 = 0x06 and byte 2 =
    // 0x04, with zero count and offset.
    EXPECT_EQ(0u, dm.nextSegment(0x0F, offset, remaining));
    EXPECT_THAT(cdbOf(dm), ElementsAreArray({0x85, 0x06, 0x04, 0, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x92, 0}));
}

TEST(AtaDownloadMicrocodeDescriptor, RejectsByModeTable)
{
    struct Case {
        uint8_t mode;
        uint32_t offset;
        uint32_t blocks;
        const char* reason;
    };
    const Case cases[] = {
        {0x03, 0, 0, "Block count for mode 0x3 must be non-zero"},
        {0x0E, 0x10000, 1, "Block offset for mode 0xe must fit into 16 bits"},
        {0x03, 0, 0x10000, "Block count for mode 0x3 must fit into 16 bits"},
        {0x07, 1, 1, "Block offset for mode 0x7 must be zero"},
        {0x07, 0, 0, "Block count for mode 0x7 must be non-zero"},
        {0x0F, 1, 0, "Block offset for mode 0xf must be zero"},
        {0x0F, 0, 1, "Block count for mode 0xf must be zero"},
        {0x05, 0, 1, "Unsupported DownloadMicrocode mode 0x5"},
    };
    for (const Case& c : cases) {
        hal::ATADownloadMicrocode dm;
        dm.setDefaultSegmentSize(64);
        uint32_t offset = c.offset;
        uint32_t blocks = c.blocks;
        // A failing call must also leave offset and blocks exactly as given, which the next two
        // checks confirm.
        EXPECT_EQ(c.reason, reasonOf([&] { dm.nextSegment(c.mode, offset, blocks); })) << "mode " << int(c.mode);
        EXPECT_EQ(c.offset, offset);
        EXPECT_EQ(c.blocks, blocks);
    }
    // The default segment size itself must lie in 1..0xFFFF blocks.
    EXPECT_EQ("Default segment size in blocks must be non-zero",
              reasonOf([] { hal::ATADownloadMicrocode().setDefaultSegmentSize(0); }));
    EXPECT_EQ("Default segment size in blocks must fit into 16 bits",
              reasonOf([] { hal::ATADownloadMicrocode().setDefaultSegmentSize(0x10000); }));
    // A segmented download without a default segment size would never advance.
    uint32_t offset = 0;
    uint32_t blocks = 8;
    // Mode 0x03 segments, so with no default size set the call fails with the same message the
    // setter gives for zero.
    EXPECT_EQ("Default segment size in blocks must be non-zero",
              reasonOf([&] { hal::ATADownloadMicrocode().nextSegment(0x03, offset, blocks); }));
}
