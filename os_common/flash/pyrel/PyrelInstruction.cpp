/*
 * Shared behavior of every script instruction: reset clears all fields but the tag and zeroes the
 * record if one exists, and zeroedRecord allocates the record once per instruction and zeroes it
 * on every call, so each serialization starts from zeros.
 */
#include "os_common/flash/pyrel/PyrelInstruction.h"

#include <algorithm>
#include <new>

#include "os_common/flash/pyrel/DdffRecords.h"

namespace Ostrel {

namespace {
constexpr const char* kSourceFile = "..\\os_common\\flash\\pyrel\\pyrelInstruction";
}

SCPyrel::InstructionInterface::~InstructionInterface() = default;

void SCPyrel::InstructionInterface::reset()
{
    timeout = 0;
    flags = 0;
    dataOffset = 0;
    dataLength = 0;
    repeatCount = 0;
    repeatDelay = 0;
    if (record) {
        std::fill_n(record.get(), ddffInstructionSize, uint8_t{0});
    }
}

uint8_t* SCPyrel::InstructionInterface::zeroedRecord(const char* failureDetail)
{
    if (!record) {
        // Allocated with nothrow so that a failure is thrown as this class's exception, carrying
        // the caller's detail.
        record.reset(new (std::nothrow) uint8_t[ddffInstructionSize]);
        if (!record) {
            throw FailedAllocMemoryException(kSourceFile, __LINE__) << failureDetail;
        }
    }
    std::fill_n(record.get(), ddffInstructionSize, uint8_t{0});
    return record.get();
}

} // namespace Ostrel
