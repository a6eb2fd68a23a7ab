#pragma once

#include <cstdint>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/hal/command/fixedLineException.h"
#include "os_common/hal/command/cdbInterface.h"
#include "velk/commands/SCSIRequest.h"

namespace hal {

// Data direction codes of the library's request records.
enum DataDirection : uint32_t {
    DataIn = 0,   // device to host
    DataOut = 2,  // host to device
    NoData = 5,
};

// Binds a command descriptor to a data buffer and a direction, checks that
// the three agree, and fills the library's SCSI request record from them.
class SCSIRequestSupport {
public:
    HAL_FIXED_LINE_EXCEPTION(NullCDBPointerException, "CDB pointer is NULL", 22)
    HAL_FIXED_LINE_EXCEPTION(InvalidCDBSizeException, "CDB size must be between 6 and 16", 25)
    HAL_FIXED_LINE_EXCEPTION(DataBufferUnsupportedException, "Command does not support a data buffer", 36)
    HAL_FIXED_LINE_EXCEPTION(SegmentSizeNonZeroException, "Non-0 segment size is unsupported", 40)
    HAL_FIXED_LINE_EXCEPTION(SegmentOffsetNonZeroException, "Non-0 segment offset is unsupported", 44)
    HAL_FIXED_LINE_EXCEPTION(DataBufferRequiredException, "Data buffer pointer required but NULL", 51)
    HAL_FIXED_LINE_EXCEPTION(SegmentSizeZeroException, "Segment size of 0 is unsupported", 55)
    HAL_FIXED_LINE_EXCEPTION(BufferOverRunException, "Segment size exceeds remaining buffer length", 59)
    HAL_FIXED_LINE_EXCEPTION(BadSenseBufferOrSizeException, "Sense buffer and size must both be non-0", 73)
    HAL_FIXED_LINE_EXCEPTION(UnneededSenseBufferException, "Sense buffer & size cannot be used", 77)

    static constexpr uint32_t kTimeoutSeconds = 30;

    // Checks the descriptor (built, 6 to 16 bytes) and that the buffer suits
    // the transfer: none for a command without data, else one that holds the
    // descriptor's segment. The buffer length is not kept.
    SCSIRequestSupport(const CDBInterface* descriptor, uint32_t direction, void* buffer, uint32_t bufferLength);
    virtual ~SCSIRequestSupport() = default;

    // Fills a zeroed request record: the sense buffer (when given), a
    // 30-second time-out, the direction, the CDB and the data slice.
    void fillRequest(Interface::SysMod::Command::SCSIRequest& request, uint8_t* senseBuffer,
                     uint32_t senseLength) const;

    const CDBInterface* getDescriptor() const { return descriptor; }
    void* getDataBuffer() const { return dataBuffer; }
    uint32_t getDirection() const { return direction; }

private:
    const CDBInterface* descriptor;
    void* dataBuffer;
    uint32_t direction;
};

} // namespace hal
