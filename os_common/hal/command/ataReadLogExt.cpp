/*
 * Builds READ LOG EXT as a 48-bit PIO data-in pass-through of blockCount 512-byte pages.
 */
#include "os_common/hal/command/ataPassThrough16.h"
#include "os_common/hal/command/cdbBytes.h"

namespace hal {

namespace {
constexpr const char* kFile = "..\\os_common\\hal\\command\\ataReadLogExt";
}

void ATAReadLogExt::setup(uint32_t logAddress, uint32_t pageNumber, uint32_t blockCount)
{
    checkLogAddress(kFile, __LINE__, logAddress);
    if (pageNumber > 0xFFFF) {
        throw InvalidCDBParametersException(kFile, __LINE__)
            << "Bad pageNum value (0x" << cdb::hexDigitsLower(pageNumber) << ") - must fit into 16 bits";
    }
    checkLogBlockCount(kFile, __LINE__, blockCount);
    // Log address in LBA bits 7:0, page low byte in 15:8, page high byte in 39:32. Log 0x30 with
    // page 0x0102 gives 0x100000230.
    const uint64_t lba = uint64_t{logAddress} | (uint64_t{pageNumber & 0xFF} << 8) | (uint64_t{pageNumber >> 8} << 32);
    ATAPassThrough16::setup(0, static_cast<uint16_t>(blockCount), lba, 0x2F, true, kProtocolPioDataIn, true,
                            blockCount * 512);
    segmentSize = uint64_t{blockCount} * 512;
    segmentOffset = 0;
}

} // namespace hal
