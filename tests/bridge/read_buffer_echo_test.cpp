// The bridge's READ BUFFER and the echo-buffer test it inherits, on SAS
// drives behind the array controller, the CSMI adapter and a generic
// adapter: the segments read back, what a failed segment leaves counted, the
// echo buffer written and read through the drive.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download_machine.h"
#include "os_common/hal/command/cdbInterface.h"

namespace {

using namespace downloadtest;

// READ BUFFER(10) of that mode, offset and length.
std::vector<uint8_t> ReadBufferCdb(uint8_t mode, uint32_t offset, uint32_t length)
{
    return {0x3C,
            mode,
            0,
            uint8_t(offset >> 16),
            uint8_t(offset >> 8),
            uint8_t(offset),
            uint8_t(length >> 16),
            uint8_t(length >> 8),
            uint8_t(length),
            0};
}

using Blocks = std::vector<std::vector<uint8_t>>;

class ReadBufferCommand : public DownloadMachine, public ::testing::WithParamInterface<Drive> {
};

// The image a download saved comes back in 32768-byte segments (as far as
// the smallest drive's buffer, 64 KiB, reaches).
TEST_P(ReadBufferCommand, ReadsTheSavedImageInSegments)
{
    ASSERT_TRUE(Bridge().SCSI_WriteBuffer(GetParam().id, kSasImage.data(), static_cast<uint32_t>(kSasImage.size()),
                                          0x07, 0, true));
    plat::test::requestLog().clear();

    std::vector<uint8_t> read(40000);
    uint32_t size = static_cast<uint32_t>(read.size());
    EXPECT_TRUE(Bridge().SCSI_ReadBuffer(GetParam().id, 0x02, read.data(), size));
    EXPECT_EQ(size, read.size());
    EXPECT_EQ(read, std::vector<uint8_t>(kSasImage.begin(), kSasImage.begin() + 40000));
    EXPECT_EQ(Sent("READ BUFFER"), (Blocks{ReadBufferCdb(2, 0, 32768), ReadBufferCdb(2, 32768, 7232)}));
}

// The size tells how many bytes arrived in order before a failed segment.
TEST_P(ReadBufferCommand, AFailedSegmentLeavesTheBytesReadBeforeIt)
{
    Fail(GetParam().name, "READ BUFFER", sim::FaultAction::Kind::CheckCondition, 2);
    std::vector<uint8_t> read(65536);
    uint32_t size = static_cast<uint32_t>(read.size());
    EXPECT_FALSE(Bridge().SCSI_ReadBuffer(GetParam().id, 0x02, read.data(), size));
    EXPECT_EQ(size, 32768u);
    EXPECT_EQ(Sent("READ BUFFER").size(), 2u);
}

// The descriptor: any offset boundary, and the buffer's capacity.
TEST_P(ReadBufferCommand, ReadsTheBufferDescriptor)
{
    uint8_t descriptor[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    uint32_t size = sizeof descriptor;
    EXPECT_TRUE(Bridge().SCSI_ReadBuffer(GetParam().id, 0x03, descriptor, size));
    EXPECT_EQ(size, 4u);
    const uint32_t capacity = BufferCapacity(GetParam().name);
    EXPECT_EQ(std::vector<uint8_t>(descriptor, descriptor + 4),
              (std::vector<uint8_t>{0x00, uint8_t(capacity >> 16), uint8_t(capacity >> 8), uint8_t(capacity)}));
}

// The echo-buffer test: a 'W' pattern written to the echo buffer and read
// back over an 'R' pattern; at most 4096 bytes, whole 512-byte blocks.
TEST_P(ReadBufferCommand, TheEchoBufferTestWritesAndReadsBackThePattern)
{
    struct Case {
        uint32_t size;
        bool answer;
        uint32_t tested;
    };
    const Case cases[] = {{5000, true, 4096}, {700, true, 512}, {400, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        plat::test::requestLog().clear();
        uint32_t size = c.size;
        EXPECT_EQ(Bridge().SCSI_EchoBufferTest(GetParam().id, size), c.answer);
        EXPECT_EQ(size, c.tested);
        if (c.tested == 0) {
            EXPECT_TRUE(plat::test::requestLog().entries().empty());
            continue;
        }
        EXPECT_EQ(Requests(), (std::vector<Request>{{10, 0, c.tested}}));
        EXPECT_EQ(Sent("READ BUFFER"), Blocks{ReadBufferCdb(10, 0, c.tested)});
    }
}

TEST_P(ReadBufferCommand, TheEchoBufferTestFailsWithItsReadBack)
{
    Fail(GetParam().name, "READ BUFFER", sim::FaultAction::Kind::CheckCondition, 1);
    uint32_t size = 1024;
    EXPECT_FALSE(Bridge().SCSI_EchoBufferTest(GetParam().id, size));
}

INSTANTIATE_TEST_SUITE_P(SasDrives, ReadBufferCommand, ::testing::ValuesIn(kSasDrives),
                         DriveName);

using ReadBufferLimits = DownloadMachine;

// The echo buffer is read from offset 0 only: a read longer than one segment
// stops with the builder's exception after the first, whose bytes moved (the
// 4096 written to the echo buffer) it has counted.
TEST_F(ReadBufferLimits, AnEchoBufferReadPastOneSegmentThrowsAfterTheFirst)
{
    uint32_t echo = 4096;
    ASSERT_TRUE(Bridge().SCSI_EchoBufferTest(kHbaSas, echo));
    plat::test::requestLog().clear();
    std::vector<uint8_t> read(40000);
    uint32_t size = static_cast<uint32_t>(read.size());
    EXPECT_THROW(Bridge().SCSI_ReadBuffer(kHbaSas, 0x0A, read.data(), size),
                 hal::CDBInterface::InvalidCDBParametersException);
    EXPECT_EQ(size, 4096u);
    EXPECT_EQ(Sent("READ BUFFER"), Blocks{ReadBufferCdb(10, 0, 32768)});
}

TEST_F(ReadBufferLimits, AModeTheBuilderDoesNotKnowThrowsBeforeSending)
{
    uint8_t bytes[512];
    uint32_t size = sizeof bytes;
    EXPECT_THROW(Bridge().SCSI_ReadBuffer(kHbaSas, 0x01, bytes, size), hal::CDBInterface::InvalidCDBParametersException);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(plat::test::requestLog().entries().empty());
}

}  // namespace
