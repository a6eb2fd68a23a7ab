#include "os_common/hal/command/ataPassThrough16.h"
#include "os_common/hal/command/cdbBytes.h"

namespace hal {

namespace {
constexpr const char* kFile = "..\\os_common\\hal\\command\\ataSmartReadLog";
}

void ATASMARTReadLog::setup(uint32_t logAddress, uint32_t pageNumber, uint32_t blockCount)
{
    if (logAddress >= 256) {
        throw InvalidCDBParametersException(kFile, __LINE__)
            << "Bad logAddress value (0x" << cdb::hexDigitsLower(logAddress) << ") - must fit into 8 bits";
    }
    if (blockCount == 0) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Block count must be non-0";
    }
    if (blockCount >= 256) {
        throw InvalidCDBParametersException(kFile, __LINE__)
            << "Bad block count value (0x" << cdb::hexDigitsLower(blockCount) << ") - must fit into 8 bits";
    }
    if (pageNumber >= blockCount) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Page number exceeds 0-based block count";
    }
    // LBA low: the log address; LBA mid/high: the SMART signature 0x4F, 0xC2.
    ATAPassThrough16::setup(0xD5, static_cast<uint16_t>(blockCount), 0xC24F00 + uint64_t{logAddress}, 0xB0, false,
                            kProtocolPioDataIn, true, blockCount * 512);
    segmentSize = uint64_t{blockCount} * 512;
    segmentOffset = 0;
}

} // namespace hal
