/*
 * Checks the SCSI command descriptors: each setup call must yield exact CDB bytes and segment
 * size, and each bad argument a fixed reason text from reasonOf. Descriptors start unbuilt, with a
 * null CDB and zero length, and stay so when setup or nextSegment fails. WriteBuffer and
 * ReadBuffer are driven by repeated nextSegment calls that move a caller-held byte offset forward
 * and remaining count down, each segment capped by the maximum size given to the constructor.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "os_common/hal/command/inquiry.h"
#include "os_common/hal/command/modeSense10.h"
#include "os_common/hal/command/plainCdbs.h"
#include "os_common/hal/command/qjDiagnosticFWBase.h"
#include "os_common/hal/command/readWriteBufferBase.h"
#include "os_common/hal/command/reportSupportedOpCodes.h"
#include "hal_test_helpers.h"

using haltest::cdbOf;
using haltest::reasonOf;
using testing::ElementsAreArray;

TEST(ScsiDescriptors, BuildTheDocumentedCdbs)
{
    hal::Inquiry vpd;
    // No CDB exists until setup succeeds.
    EXPECT_EQ(nullptr, vpd.getCdb());
    EXPECT_EQ(0u, vpd.getCdbLength());
    vpd.setup(68, true, 0x80);
    // EVPD sets bit 0 of byte 1, the page code fills byte 2, and the 16-bit allocation length is
    // big-endian in bytes 3 and 4 (68 = 0x0044).
    EXPECT_THAT(cdbOf(vpd), ElementsAreArray({0x12, 0x01, 0x80, 0x00, 0x44, 0x00}));
    EXPECT_EQ(68u, vpd.getSegmentSize());

    hal::Inquiry standard;
    standard.setup(95, false, 0);
    EXPECT_THAT(cdbOf(standard), ElementsAreArray({0x12, 0x00, 0x00, 0x00, 0x5F, 0x00}));

    hal::ModeSense10 modeSense;
    modeSense.setup(0x1000, 0x3F, 0xFF);
    // Page and subpage take bytes 2 and 3; the allocation length 0x1000 is big-endian in bytes 7
    // and 8.
    EXPECT_THAT(cdbOf(modeSense), ElementsAreArray({0x5A, 0x08, 0x3F, 0xFF, 0, 0, 0, 0x10, 0x00, 0}));
    EXPECT_EQ(0x1000u, modeSense.getSegmentSize());

    hal::GetSupportedWriteBufferModes modes;
    EXPECT_EQ(nullptr, modes.getCdb());
    modes.setup(44);
    // The allocation length is a 32-bit big-endian value in bytes 6 to 9, so 44 shows only as 0x2C
    // in byte 9; byte 3 carries 0x3B, the opcode every WriteBuffer CDB below starts with.
    EXPECT_THAT(cdbOf(modes), ElementsAreArray({0xA3, 0x0C, 0x02, 0x3B, 0x00, 0x01, 0, 0, 0, 0x2C, 0, 0}));
    EXPECT_EQ(44u, modes.getSegmentSize());

    hal::WriteI2CDevice write;
    write.setup(2045, 1);
    // Unlike the lengths above, I2C offset and size are little-endian: 2045 = 0x07FD gives 0xFD,
    // 0x07 in bytes 2 and 3, and size 1 gives 0x01, 0x00 in bytes 4 and 5.
    EXPECT_THAT(cdbOf(write),
                ElementsAreArray({0x27, 0, 0xFD, 0x07, 0x01, 0x00, 0x42, 0, 0xD4, 0x01, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(1u, write.getSegmentSize());

    hal::ReadI2CDevice read;
    EXPECT_EQ(nullptr, read.getCdb());
    read.setup(2048);
    // The read CDB leaves bytes 2 to 5 zero; the 2048-byte size lives only in the segment size.
    EXPECT_THAT(cdbOf(read), ElementsAreArray({0x26, 0, 0, 0, 0, 0, 0x42, 0, 0xD4, 0x01, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(2048u, read.getSegmentSize());

    EXPECT_THAT(cdbOf(hal::RequestSense{}), ElementsAreArray({0x03, 0, 0, 0, 0, 0}));
    EXPECT_THAT(cdbOf(hal::TestUnitReady{}), ElementsAreArray({0, 0, 0, 0, 0, 0}));
    // The flag toggles only bit 0 of byte 1; byte 4 is 0x01 either way.
    EXPECT_THAT(cdbOf(hal::StartStopUnit{true}), ElementsAreArray({0x1B, 0x01, 0, 0, 0x01, 0}));
    EXPECT_THAT(cdbOf(hal::StartStopUnit{false}), ElementsAreArray({0x1B, 0x00, 0, 0, 0x01, 0}));
}

TEST(ScsiDescriptors, RejectInvalidParametersWithTheirReason)
{
    struct Case {
        const char* name;
        std::function<void()> build;
        const char* reason;
    };
    // Most reasons end in a newline, but the two buffer-constructor messages do not, so each
    // expected text carries exactly the ending the descriptor produces.
    const Case cases[] = {
        {"inquiry size 0", [] { hal::Inquiry().setup(0, false, 0); }, "Inquiry data size must be non-0\n"},
        {"inquiry size 0x10000", [] { hal::Inquiry().setup(0x10000, false, 0); },
         "Inquiry data size must fit in 16 bits\n"},
        {"inquiry vpd page 256", [] { hal::Inquiry().setup(4, true, 256); },
         "Inquiry VPD Page Code must fit in 8 bits\n"},
        {"inquiry page without evpd", [] { hal::Inquiry().setup(4, false, 0x80); },
         "Non-0 Page Code with clear EVPD flag\n"},
        {"mode sense size 0", [] { hal::ModeSense10().setup(0, 1, 0); }, "Mode Sense 10 data size must be non-0\n"},
        {"mode sense size", [] { hal::ModeSense10().setup(0x10000, 1, 0); },
         "Mode Sense 10 data size must fit in 16 bits\n"},
        {"mode sense page", [] { hal::ModeSense10().setup(8, 64, 0); }, "Mode Sense 10 page code must fit in 6 bits\n"},
        {"mode sense subpage", [] { hal::ModeSense10().setup(8, 1, 256); },
         "Mode Sense 10 subpage code must fit in 8 bits\n"},
        {"op codes length 0", [] { hal::GetSupportedWriteBufferModes().setup(0); },
         "Allocation length cannot be zero\n"},
        {"buffer max 0", [] { hal::WriteBuffer(0); }, "Read/Write Buffer segment size must be non-zero"},
        {"buffer max 1000", [] { hal::ReadBuffer(1000); },
         "Read/Write Buffer segment size must be an integral number of 512-byte blocks"},
        {"i2c read 0", [] { hal::ReadI2CDevice().setup(0); }, "Size must be between 1 to 2048\n"},
        {"i2c read 2049", [] { hal::ReadI2CDevice().setup(2049); }, "Size must be between 1 to 2048\n"},
        {"i2c write 0", [] { hal::WriteI2CDevice().setup(0, 0); }, "Size must be between 1 to 2048\n"},
        {"i2c write 2049", [] { hal::WriteI2CDevice().setup(0, 2049); }, "Size must be between 1 to 2048\n"},
        {"i2c write offset", [] { hal::WriteI2CDevice().setup(2048, 1); }, "Offset must be between 0 to 2047\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reason, reasonOf(c.build)) << c.name;
    }
}

TEST(ScsiDescriptors, FailedSetupLeavesTheDescriptorUnbuilt)
{
    hal::Inquiry inquiry;
    // Any non-empty reason counts as failure here; what matters is the state left behind.
    EXPECT_NE("", reasonOf([&] { inquiry.setup(0x10000, false, 0); }));
    EXPECT_EQ(nullptr, inquiry.getCdb());
    EXPECT_EQ(0u, inquiry.getSegmentSize());
}

TEST(WriteBufferDescriptor, SegmentsAnImageByMode)
{
    struct Segment {
        uint64_t offset;
        uint64_t size;
    };
    // Steps a fresh 32768-byte WriteBuffer over an image and, for every segment, checks that the
    // CDB's 24-bit big-endian offset (bytes 3 to 5) and size (bytes 6 to 8) match what the
    // descriptor reports.
    auto segmentsOf = [](uint8_t mode, uint64_t total) {
        hal::WriteBuffer wb(32768);
        std::vector<Segment> out;
        uint64_t offset = 0;
        uint64_t remaining = total;
        while (remaining != 0) {
            const uint64_t size = wb.nextSegment(mode, offset, remaining, 0);
            EXPECT_EQ(size, wb.getSegmentSize());
            const uint8_t* c = wb.getCdb();
            EXPECT_EQ(mode, c[1]);
            EXPECT_EQ(wb.getSegmentOffset(), (uint64_t{c[3]} << 16) | (c[4] << 8) | c[5]);
            EXPECT_EQ(size, (uint64_t{c[6]} << 16) | (c[7] << 8) | c[8]);
            out.push_back({wb.getSegmentOffset(), size});
        }
        return out;
    };
    // 70000 bytes in mode 0x07 give two full 32768-byte segments, then 70000 - 65536 = 4464 bytes
    // at offset 65536.
    const auto mode7 = segmentsOf(0x07, 70000);
    ASSERT_EQ(3u, mode7.size());
    EXPECT_EQ(0u, mode7[0].offset);
    EXPECT_EQ(32768u, mode7[0].size);
    EXPECT_EQ(32768u, mode7[1].offset);
    EXPECT_EQ(32768u, mode7[1].size);
    EXPECT_EQ(65536u, mode7[2].offset);
    EXPECT_EQ(4464u, mode7[2].size);

    // Mode 0x05 is not split by the maximum: all 70000 bytes go in one segment.
    const auto mode5 = segmentsOf(0x05, 70000);
    ASSERT_EQ(1u, mode5.size());
    EXPECT_EQ(70000u, mode5[0].size);
}

TEST(WriteBufferDescriptor, ActivationAndModeSpecificBits)
{
    hal::WriteBuffer wb(32768);
    uint64_t offset = 0;
    uint64_t remaining = 0;
    // Mode 0x0F transfers nothing: it returns 0 and the CDB carries only opcode and mode.
    EXPECT_EQ(0u, wb.nextSegment(0x0F, offset, remaining, 0));
    EXPECT_THAT(cdbOf(wb), ElementsAreArray({0x3B, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(0x0F, wb.getMode());

    remaining = 1024;
    wb.nextSegment(0x0D, offset, remaining, 6);
    // Mode-specific bits ride in the top three bits of byte 1, 6 << 5 | 0x0D = 0xCD, while getMode
    // still reports just 0x0D.
    EXPECT_EQ(0xCD, wb.getCdb()[1]);
    EXPECT_EQ(0x0D, wb.getMode());
    remaining = 512;
    // 7 is the largest value the three bits hold, so it is accepted; the table below rejects 8.
    EXPECT_EQ("", reasonOf([&] { wb.nextSegment(0x0D, offset, remaining, 7); }));
}

TEST(WriteBufferDescriptor, RejectsParametersByModeTable)
{
    struct Case {
        uint8_t mode;
        uint64_t offset;
        uint64_t remaining;
        uint8_t modeSpecific;
        const char* reason;
    };
    // For a given mode every bad row expects the same full text, which lists each rule of that
    // mode rather than only the broken one.
    const char* mode5 = "Size for mode 0x5 must fit in 24 bits\nOffset for mode 0x5 must fit in 24 bits\n"
                        "Mode specific bits for mode 0x5 should be zero";
    const char* mode7 = "Offset for mode 0x7 must fit in 24 bits\nMode specific bits for mode 0x7 should be zero";
    const char* modeE = "Offset for mode 0xe must fit in 24 bits\nMode specific bits for mode 0xe should be zero";
    const char* modeA = "Size for mode 0xa must fit in 24 bits\nOffset for mode 0xa must be 0\n"
                        "Mode specific bits for mode 0xa must be zero";
    const char* modeD = "Offset for mode 0xd must fit in 24 bits\nMode specific bits for mode 0xd must fit in 3 bits";
    const char* modeF = "Size for mode 0xf should be zero\nOffset for mode 0xf should be zero\n"
                        "Mode specific bits for mode 0xf should be zero";
    const Case cases[] = {
        {0x05, 0, 1u << 24, 0, mode5},     {0x05, 1u << 24, 1, 0, mode5}, {0x05, 0, 512, 1, mode5},
        {0x07, 1u << 24, 512, 0, mode7},   {0x07, 0, 512, 2, mode7},      {0x0E, 1u << 24, 512, 0, modeE},
        {0x0A, 0, 1u << 24, 0, modeA},     {0x0A, 512, 512, 0, modeA},    {0x0A, 0, 512, 1, modeA},
        {0x0D, 1u << 24, 512, 0, modeD},   {0x0D, 0, 512, 8, modeD},      {0x0F, 0, 1, 0, modeF},
        {0x0F, 1, 0, 0, modeF},            {0x0F, 0, 0, 1, modeF},
        {0x06, 0, 512, 0, "Unknown WriteBuffer mode 6"},
    };
    for (const Case& c : cases) {
        hal::WriteBuffer wb(32768);
        uint64_t offset = c.offset;
        uint64_t remaining = c.remaining;
        EXPECT_EQ(c.reason, reasonOf([&] { wb.nextSegment(c.mode, offset, remaining, c.modeSpecific); }))
            << "mode " << int(c.mode);
        // A rejected call leaves offset, remaining and the unbuilt CDB untouched.
        EXPECT_EQ(c.offset, offset);
        EXPECT_EQ(c.remaining, remaining);
        EXPECT_EQ(nullptr, wb.getCdb());
    }
}

TEST(ReadBufferDescriptor, SegmentsAndRejectsByMode)
{
    hal::ReadBuffer rb(32768);
    uint64_t offset = 0;
    uint64_t remaining = 40000;
    // 40000 bytes in mode 0x02 take one 32768-byte segment, then the remaining 7232.
    EXPECT_EQ(32768u, rb.nextSegment(0x02, offset, remaining));
    EXPECT_EQ(7232u, rb.nextSegment(0x02, offset, remaining));
    // Offset 32768 = 0x008000 fills bytes 3 to 5 and size 7232 = 0x001C40 fills bytes 6 to 8, both
    // big-endian.
    EXPECT_THAT(cdbOf(rb), ElementsAreArray({0x3C, 0x02, 0, 0x00, 0x80, 0x00, 0x00, 0x1C, 0x40, 0}));
    EXPECT_EQ(0u, remaining);

    // The echo buffer is read in segments too.
    offset = 0;
    remaining = 4096;
    // 4096 bytes fit under the 32768 maximum, so this echo buffer read finishes in one call.
    EXPECT_EQ(4096u, rb.nextSegment(0x0A, offset, remaining));

    struct Case {
        uint8_t mode;
        uint64_t offset;
        uint64_t remaining;
        const char* reason;
    };
    // As with WriteBuffer, a mode's message lists all its rules, though for mode 0x0A the offset
    // line precedes the size line.
    const Case cases[] = {
        {0x02, 0, 0x1000000, "Size for mode 0x2 must fit in 24 bits\nOffset for mode 0x2 must fit in 24 bits\n"},
        {0x03, 0x1000000, 1, "Size for mode 0x3 must fit in 24 bits\nOffset for mode 0x3 must fit in 24 bits\n"},
        {0x0A, 512, 512, "Offset for mode 0xa must be 0\nSize for mode 0xa must fit in 24 bits\n"},
        {0x01, 0, 512, "Unsupported ReadBuffer mode 0x1\n"},
    };
    for (const Case& c : cases) {
        hal::ReadBuffer fresh(32768);
        uint64_t o = c.offset;
        uint64_t r = c.remaining;
        EXPECT_EQ(c.reason, reasonOf([&] { fresh.nextSegment(c.mode, o, r); })) << "mode " << int(c.mode);
    }
}
