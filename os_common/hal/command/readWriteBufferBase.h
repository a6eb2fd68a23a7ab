#pragma once

#include <array>

#include "os_common/hal/command/cdbInterface.h"

namespace hal {

// Common part of READ BUFFER(10) and WRITE BUFFER(10): one 10-byte CDB per
// segment of at most the maximum segment size.
class ReadWriteBufferBase : public CDBInterface {
public:
    // The maximum segment must be a non-zero whole number of 512-byte blocks.
    ReadWriteBufferBase(uint8_t opcode, uint64_t maximumSegmentSize);

    const uint8_t* getCdb() const override { return cdb[0] == opcode ? cdb.data() : nullptr; }
    uint8_t getOpcode() const override { return opcode; }
    uint32_t getCdbLength() const override { return cdb[0] == opcode ? static_cast<uint32_t>(cdb.size()) : 0; }

    // Builds the CDB for the segment size and offset already held, then moves
    // offset and remaining on by that size and returns it. Checks nothing.
    virtual uint64_t nextSegment(uint8_t mode, uint64_t& offset, uint64_t& remaining);
    // The mode field of the CDB (byte 1, bits 4 to 0).
    virtual uint8_t getMode() const { return cdb[1] & 0x1F; }

    uint64_t getMaximumSegmentSize() const { return maximumSegmentSize; }

protected:
    void buildCdb(uint8_t mode, uint8_t modeSpecificBits);

private:
    uint8_t opcode;
    std::array<uint8_t, 10> cdb{};
    uint64_t maximumSegmentSize;
};

// WRITE BUFFER(10): firmware download, echo buffer and activation.
class WriteBuffer : public ReadWriteBufferBase {
public:
    static constexpr uint8_t kOpcode = 0x3B;

    explicit WriteBuffer(uint64_t maximumSegmentSize) : ReadWriteBufferBase(kOpcode, maximumSegmentSize) {}

    using ReadWriteBufferBase::nextSegment;
    // Checks the parameters for the mode, then builds the CDB of the next
    // segment; returns its size and moves offset and remaining on.
    virtual uint64_t nextSegment(uint8_t mode, uint64_t& offset, uint64_t& remaining, uint8_t modeSpecificBits);
};

// READ BUFFER(10): data, descriptor and echo buffer.
class ReadBuffer : public ReadWriteBufferBase {
public:
    static constexpr uint8_t kOpcode = 0x3C;

    explicit ReadBuffer(uint64_t maximumSegmentSize) : ReadWriteBufferBase(kOpcode, maximumSegmentSize) {}

    uint64_t nextSegment(uint8_t mode, uint64_t& offset, uint64_t& remaining) override;
    // The descriptor (mode 0x03) is 4 bytes; a buffer's data and the echo
    // buffer hold what the buffer holds, and say nothing of it.
    ReplyLengthField getReplyLengthField() const override
    {
        return getMode() == kDescriptorMode ? FixedReplyLength(kDescriptorBytes) : ReplyLengthField{};
    }

private:
    static constexpr uint8_t kDescriptorMode = 0x03;
    static constexpr uint32_t kDescriptorBytes = 4;
};

} // namespace hal
