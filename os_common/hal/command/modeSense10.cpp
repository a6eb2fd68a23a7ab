/*
 * Builds the ten-byte MODE SENSE(10) CDB after range checks and records the allocation length as
 * the segment size.
 */
#include "os_common/hal/command/modeSense10.h"

#include "os_common/hal/command/cdbBytes.h"

namespace hal {

namespace {
constexpr const char* kFile = "..\\os_common\\hal\\command\\modeSense10";
}

// Byte 1 holds 0x08 and byte 2 keeps its top two bits zero above the 6-bit page code. dataSize 512
// puts 0x02 and 0x00 in bytes 7 and 8.
void ModeSense10::setup(uint32_t dataSize, uint32_t pageCode, uint32_t subpageCode)
{
    if (dataSize == 0) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Mode Sense 10 data size must be non-0\n";
    }
    if (dataSize > 0xFFFF) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Mode Sense 10 data size must fit in 16 bits\n";
    }
    if (pageCode >= 64) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Mode Sense 10 page code must fit in 6 bits\n";
    }
    if (subpageCode >= 256) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Mode Sense 10 subpage code must fit in 8 bits\n";
    }
    cdb = {};
    cdb[0] = kOpcode;
    cdb[1] = 0x08;
    cdb[2] = static_cast<uint8_t>(pageCode & 0x3F);
    cdb[3] = static_cast<uint8_t>(subpageCode);
    cdb::putBigEndian(&cdb[7], dataSize, 2);
    segmentSize = dataSize;
    segmentOffset = 0;
}

} // namespace hal
