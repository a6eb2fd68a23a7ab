/*
 * Builds DOWNLOAD MICROCODE task files as ATA PASS-THROUGH(16) CDBs, one segment per call.
 * setDefaultSegmentSize sets the most blocks a segmented mode sends at once. nextSegment checks
 * the mode's rules, writes the CDB through the inherited setup and advances the caller's counters,
 * so repeated calls walk the image. It also keeps the segment's byte offset and size for the
 * getters.
 */
#include <algorithm>

#include "os_common/hal/command/ataPassThrough16.h"
#include "os_common/hal/command/cdbBytes.h"

namespace hal {

namespace {
constexpr const char* kFile = "..\\os_common\\hal\\command\\ataDownloadMicrocode";
}

void ATADownloadMicrocode::setDefaultSegmentSize(uint32_t blocks)
{
    if (blocks == 0) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Default segment size in blocks must be non-zero";
    }
    if (blocks > 0xFFFF) {
        throw InvalidCDBParametersException(kFile, __LINE__)
            << "Default segment size in blocks must fit into 16 bits";
    }
    defaultSegmentBlocks = blocks;
}

// Modes 0x03 and 0x0E send at most the default segment size, 0x07 sends everything from offset
// zero and 0x0F moves no data. Example: mode 0x03, default 128, offset 256 and 300 remaining give
// a 128-block segment with LBA 0x10000, count 0x80 and 65536 bytes at byte offset 131072. It
// leaves offset 384 and 172 remaining. Every check runs before any state or reference changes.
uint64_t ATADownloadMicrocode::nextSegment(uint8_t mode, uint32_t& blockOffset, uint32_t& blocksRemaining)
{
    const std::string n = cdb::hexDigitsLower(mode);
    auto checkSegmented = [&] {
        if (blocksRemaining == 0) {
            throw InvalidCDBParametersException(kFile, __LINE__)
                << "Block count for mode 0x" << n << " must be non-zero";
        }
        if (blockOffset > 0xFFFF) {
            throw InvalidCDBParametersException(kFile, __LINE__)
                << "Block offset for mode 0x" << n << " must fit into 16 bits";
        }
        if (blocksRemaining > 0xFFFF) {
            throw InvalidCDBParametersException(kFile, __LINE__)
                << "Block count for mode 0x" << n << " must fit into 16 bits";
        }
    };
    switch (mode) {
    case 0x03:
    case 0x0E:
        checkSegmented();
        // Without a default segment size the download would never advance.
        if (defaultSegmentBlocks == 0) {
            throw InvalidCDBParametersException(kFile, __LINE__)
                << "Default segment size in blocks must be non-zero";
        }
        break;
    case 0x07:
        if (blockOffset != 0) {
            throw InvalidCDBParametersException(kFile, __LINE__) << "Block offset for mode 0x" << n << " must be zero";
        }
        checkSegmented();
        break;
    case 0x0F:
        if (blockOffset != 0) {
            throw InvalidCDBParametersException(kFile, __LINE__) << "Block offset for mode 0x" << n << " must be zero";
        }
        if (blocksRemaining != 0) {
            throw InvalidCDBParametersException(kFile, __LINE__) << "Block count for mode 0x" << n << " must be zero";
        }
        break;
    default:
        throw InvalidCDBParametersException(kFile, __LINE__) << "Unsupported DownloadMicrocode mode 0x" << n;
    }

    uint32_t segment = blocksRemaining;
    if (mode != 0x07 && mode != 0x0F) {
        segment = std::min(segment, defaultSegmentBlocks);
    }
    // Count holds the block count's low byte, LBA low its high byte, LBA
    // mid/high the block offset.
    const uint64_t lba = uint64_t{(segment >> 8) & 0xFF} | (uint64_t{blockOffset & 0xFFFF} << 8);
    // Command 0x92, 28-bit, with the mode as feature. A 300-block segment puts 0x2C in count and
    // 0x01 in LBA low.
    setup(mode, static_cast<uint16_t>(segment & 0xFF), lba, 0x92, false,
          mode == 0x0F ? kProtocolNonData : kProtocolPioDataOut, true, segment * 512);

    // The byte offset comes from the offset before it advances. Once the advanced offset passes
    // 0xFFFF, the next call's 16-bit check throws.
    segmentOffset = uint64_t{blockOffset} * 512;
    blockOffset += segment;
    blocksRemaining -= segment;
    segmentSize = uint64_t{segment} * 512;
    return segmentSize;
}

} // namespace hal
