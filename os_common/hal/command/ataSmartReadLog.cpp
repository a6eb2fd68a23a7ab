/*
 * Builds SMART READ LOG as a 28-bit PIO data-in pass-through with feature 0xD5 and command 0xB0.
 */
#include "os_common/hal/command/ataPassThrough16.h"

namespace hal {

namespace {
constexpr const char* kFile = "..\\os_common\\hal\\command\\ataSmartReadLog";
}

void ATASMARTReadLog::setup(uint32_t logAddress, uint32_t pageNumber, uint32_t blockCount)
{
    checkLogAddress(kFile, __LINE__, logAddress);
    checkLogBlockCount(kFile, __LINE__, blockCount);
    if (pageNumber >= blockCount) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Page number exceeds 0-based block count";
    }
    // LBA low: the log address; LBA mid/high: the SMART signature 0x4F, 0xC2.
    ATAPassThrough16::setup(0xD5, static_cast<uint16_t>(blockCount), 0xC24F00 + uint64_t{logAddress}, 0xB0, false,
                            kProtocolPioDataIn, true, blockCount * 512);
    // Log 0x06 with blockCount 2 gives LBA 0xC24F06, count 2 and 1024 bytes at offset 0.
    segmentSize = uint64_t{blockCount} * 512;
    segmentOffset = 0;
}

} // namespace hal
