/*
 * Checks WRITE BUFFER parameters for the mode, sizes the next segment and builds its CDB, then
 * moves the caller's offset and remaining on. Modes 0x05 and 0x0A send everything that remains in
 * a single command. The other data modes split the transfer at the maximum segment size, so a
 * download loop calls this until remaining reaches 0. Mode 0x0F yields a zero segment, which the
 * request layer requires for activation.
 */
#include <algorithm>

#include "os_common/hal/command/cdbBytes.h"
#include "os_common/hal/command/readWriteBufferBase.h"

namespace hal {

namespace {

constexpr const char* kFile = "..\\os_common\\hal\\command\\writeBuffer";
// Equals 2^24; a value must be below it to fit a 3-byte CDB field.
constexpr uint64_t k24Bits = uint64_t{1} << 24;

}  // namespace

uint64_t WriteBuffer::nextSegment(uint8_t mode, uint64_t& offset, uint64_t& remaining, uint8_t modeSpecificBits)
{
    const std::string n = "0x" + cdb::hexDigitsLower(mode);
    switch (mode) {
    case 0x05:
        // The whole remaining size must fit, since this mode sends it as one segment.
        if (remaining >= k24Bits || offset >= k24Bits || modeSpecificBits != 0) {
            throw InvalidCDBParametersException(kFile, __LINE__)
                << "Size for mode " << n << " must fit in 24 bits\n"
                << "Offset for mode " << n << " must fit in 24 bits\n"
                << "Mode specific bits for mode " << n << " should be zero";
        }
        break;
    case 0x07:
    case 0x0E:
        // Only the offset is limited here. The total is not, as it is carried out segment by
        // segment.
        if (offset >= k24Bits || modeSpecificBits != 0) {
            throw InvalidCDBParametersException(kFile, __LINE__)
                << "Offset for mode " << n << " must fit in 24 bits\n"
                << "Mode specific bits for mode " << n << " should be zero";
        }
        break;
    case 0x0A:
        if (remaining >= k24Bits || modeSpecificBits != 0 || offset != 0) {
            throw InvalidCDBParametersException(kFile, __LINE__)
                << "Size for mode " << n << " must fit in 24 bits\n"
                << "Offset for mode " << n << " must be 0\n"
                << "Mode specific bits for mode " << n << " must be zero";
        }
        break;
    case 0x0D:
        // The bits go in byte 1, bits 7-5, so only 0 to 7 pass.
        if (offset >= k24Bits || modeSpecificBits >= 8) {
            throw InvalidCDBParametersException(kFile, __LINE__)
                << "Offset for mode " << n << " must fit in 24 bits\n"
                << "Mode specific bits for mode " << n << " must fit in 3 bits";
        }
        break;
    case 0x0F:
        // All three must be 0, which leaves the segment empty.
        if (remaining != 0 || offset != 0 || modeSpecificBits != 0) {
            throw InvalidCDBParametersException(kFile, __LINE__)
                << "Size for mode " << n << " should be zero\n"
                << "Offset for mode " << n << " should be zero\n"
                << "Mode specific bits for mode " << n << " should be zero";
        }
        break;
    default:
        // This message prints the mode in decimal, not the hex text built above.
        throw InvalidCDBParametersException(kFile, __LINE__)
            << "Unknown WriteBuffer mode " << static_cast<int>(mode);
    }

    // Example: mode 0x0E with a maximum of 512 and 1300 remaining gives 512, 512, then 276. Mode
    // 0x05 with 1300 remaining gives 1300 at once.
    const uint64_t segment =
        (mode == 0x05 || mode == 0x0A) ? remaining : std::min(getMaximumSegmentSize(), remaining);
    segmentSize = segment;
    segmentOffset = offset;
    buildCdb(mode, modeSpecificBits);
    remaining -= segment;
    offset += segment;
    return segment;
}

} // namespace hal
