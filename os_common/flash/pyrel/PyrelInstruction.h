#pragma once

#include <cstdint>
#include <memory>

#include "os_common/flash/pyrel/SCPyrel.h"

namespace Ostrel {

// One record of a flash script's instruction table. An instruction keeps its
// fields and writes them into a 40-byte record that it owns: the next
// serialization overwrites it and destruction frees it, so the caller copies
// it before either.
class SCPyrel::InstructionInterface {
public:
    OSTREL_PYREL_EXCEPTION(FailedAllocMemoryException, "Memory allocation failed")

    virtual ~InstructionInterface();

    // The instruction's record, or null while it has no command.
    virtual const uint8_t* serialize() = 0;
    // 40 when the instruction has its command, else 0.
    virtual uint32_t recordSize() const = 0;
    // Clears every field after the tag and zeroes the record if there is one.
    virtual void reset();

    void setTimeout(uint8_t seconds) { timeout = seconds; }
    void setFlags(uint16_t value) { flags = value; }
    void setDataOffset(uint32_t offset) { dataOffset = offset; }
    void setDataLength(uint32_t length) { dataLength = length; }
    uint32_t getDataLength() const { return dataLength; }

protected:
    InstructionInterface(uint8_t tag, uint8_t timeout, uint16_t flags, uint16_t repeatCount, uint16_t repeatDelay)
        : tag(tag), timeout(timeout), flags(flags), repeatCount(repeatCount), repeatDelay(repeatDelay)
    {
    }

    uint8_t tag;
    uint8_t timeout;
    uint16_t flags;
    uint32_t dataOffset = 0;
    uint32_t dataLength = 0;
    uint16_t repeatCount;
    uint16_t repeatDelay;

    // The record, allocated at the first call, zeroed; the failure detail
    // names the kind of instruction.
    uint8_t* zeroedRecord(const char* failureDetail);

    // Writes the fields every record kind has.
    template <typename Record>
    void fillCommonFields(Record& fields) const
    {
        fields.bTag = tag;
        fields.bTimeout = timeout;
        fields.wFlags = flags;
        fields.dwDataOffset = dataOffset;
        fields.dwDataLength = dataLength;
        fields.wRepeatCount = repeatCount;
        fields.wRepeatDelay = repeatDelay;
    }

private:
    std::unique_ptr<uint8_t[]> record;
};

} // namespace Ostrel
