/*
 * Holds the CDB layout shared by READ BUFFER and WRITE BUFFER. The constructor fixes the opcode
 * and the maximum segment size; buildCdb then encodes whatever segment offset and size were set
 * just before it is called.
 */
#include "os_common/hal/command/readWriteBufferBase.h"

#include "os_common/hal/command/cdbBytes.h"

namespace hal {

namespace {
constexpr const char* kFile = "..\\os_common\\hal\\command\\readWriteBufferBase";
}

ReadWriteBufferBase::ReadWriteBufferBase(uint8_t opcode, uint64_t maximumSegmentSize)
    : opcode(opcode), maximumSegmentSize(maximumSegmentSize)
{
    if (maximumSegmentSize == 0) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Read/Write Buffer segment size must be non-zero";
    }
    // For example, 4096 passes and 1000 throws.
    if (maximumSegmentSize % 512 != 0) {
        throw InvalidCDBParametersException(kFile, __LINE__)
            << "Read/Write Buffer segment size must be an integral number of 512-byte blocks";
    }
}

uint64_t ReadWriteBufferBase::nextSegment(uint8_t mode, uint64_t& offset, uint64_t& remaining)
{
    // The segment fields must already be set. Remaining must be at least segmentSize, because the
    // subtraction is unsigned.
    buildCdb(mode, 0);
    remaining -= segmentSize;
    offset += segmentSize;
    return segmentSize;
}

void ReadWriteBufferBase::buildCdb(uint8_t mode, uint8_t modeSpecificBits)
{
    cdb = {};
    cdb[0] = opcode;
    // For mode 0x0D with bits 5, the byte is (5<<5)|0x0D = 0xAD. Bits above 3 in modeSpecificBits
    // and above 5 in mode are masked off.
    cdb[1] = static_cast<uint8_t>(((modeSpecificBits & 0x07) << 5) | (mode & 0x1F));
    cdb[2] = 0;  // buffer ID
    // Offset goes in bytes 3-5 and size in bytes 6-8, each as 3 big-endian bytes; byte 9 stays 0.
    cdb::putBigEndian(&cdb[3], segmentOffset, 3);
    cdb::putBigEndian(&cdb[6], segmentSize, 3);
}

} // namespace hal
