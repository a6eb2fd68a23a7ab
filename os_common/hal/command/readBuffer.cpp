/*
 * Checks READ BUFFER parameters for the mode, then sizes the next segment of a transfer and builds
 * its CDB. It moves the caller's offset and remaining on by that segment, so a caller can loop
 * until remaining reaches 0.
 */
#include <algorithm>

#include "os_common/hal/command/cdbBytes.h"
#include "os_common/hal/command/readWriteBufferBase.h"

namespace hal {

namespace {

constexpr const char* kFile = "..\\os_common\\hal\\command\\readBuffer";
constexpr uint64_t k24BitMax = 0xFFFFFF;

}  // namespace

uint64_t ReadBuffer::nextSegment(uint8_t mode, uint64_t& offset, uint64_t& remaining)
{
    // The mode as hex text; it is used only in the error messages.
    const std::string n = "0x" + cdb::hexDigitsLower(mode);
    switch (mode) {
    case 0x02:
    case 0x03:
        // The CDB's offset and length fields are 3 bytes wide, so 0xFFFFFF is the largest value
        // either can hold. The total still to read is checked here, not just this segment.
        if (remaining > k24BitMax || offset > k24BitMax) {
            throw InvalidCDBParametersException(kFile, __LINE__)
                << "Size for mode " << n << " must fit in 24 bits\n"
                << "Offset for mode " << n << " must fit in 24 bits\n";
        }
        break;
    case 0x0A:
        if (remaining > k24BitMax || offset != 0) {
            throw InvalidCDBParametersException(kFile, __LINE__)
                << "Offset for mode " << n << " must be 0\n"
                << "Size for mode " << n << " must fit in 24 bits\n";
        }
        break;
    default:
        // Any other mode throws before the CDB or the segment fields change.
        throw InvalidCDBParametersException(kFile, __LINE__) << "Unsupported ReadBuffer mode " << n << "\n";
    }

    // With a maximum of 4096 and 10000 remaining, successive calls give 4096, 4096 and 1808, while
    // the offset goes 0, 4096, 8192.
    const uint64_t segment = std::min(getMaximumSegmentSize(), remaining);
    segmentSize = segment;
    segmentOffset = offset;
    // Reads carry no mode-specific bits, so 0 is passed.
    buildCdb(mode, 0);
    remaining -= segment;
    offset += segment;
    return segment;
}

} // namespace hal
