/*
 * Checks, when constructed, that a command descriptor, a direction and a data buffer agree, then
 * later copies them into the library's request record. Only pointers are kept, so the descriptor
 * and buffer must outlive this object and the requests filled from it. Commands that move no data
 * must have no buffer and a zero segment; data commands need a buffer that holds the whole
 * segment. fillRequest then points the record at the descriptor's CDB and at the segment's slice
 * of the buffer, and it may lend a sense buffer.
 */
#include "os_common/hal/command/scsiRequestSupport.h"

#include "os_common/hal/command/readWriteBufferBase.h"

namespace hal {

namespace {

constexpr const char* kFile = "..\\os_common\\hal\\command\\scsiRequestSupport";

// WRITE BUFFER mode 0x0F (activate deferred microcode) moves no data,
// whatever direction the caller names.
bool isActivation(const CDBInterface& descriptor)
{
    // The cast guards getMode, which only the buffer commands provide. A descriptor of another
    // class that reports opcode 0x3B therefore gives false.
    const auto* buffer = dynamic_cast<const ReadWriteBufferBase*>(&descriptor);
    return descriptor.getOpcode() == WriteBuffer::kOpcode && buffer != nullptr && buffer->getMode() == 0x0F;
}

}  // namespace

SCSIRequestSupport::SCSIRequestSupport(const CDBInterface* descriptor, uint32_t direction, void* buffer,
                                       uint32_t bufferLength)
    : descriptor(descriptor), dataBuffer(buffer), direction(direction)
{
    if (descriptor == nullptr || descriptor->getCdb() == nullptr) {
        throw NullCDBPointerException(kFile);
    }
    const uint32_t length = descriptor->getCdbLength();
    if (length < 6 || length > 16) {
        throw InvalidCDBSizeException(kFile) << "CDB size must be between 6 and 16 bytes\n";
    }
    // An activation takes this branch even when the caller named DataIn or DataOut. It then stores
    // that direction unchanged.
    if (isActivation(*descriptor) || direction == NoData) {
        if (buffer != nullptr || bufferLength != 0) {
            throw DataBufferUnsupportedException(kFile);
        }
        // Zero segment fields also make fillRequest leave the data pointer and length untouched.
        if (descriptor->getSegmentSize() != 0) {
            throw SegmentSizeNonZeroException(kFile);
        }
        if (descriptor->getSegmentOffset() != 0) {
            throw SegmentOffsetNonZeroException(kFile);
        }
        return;
    }
    if (buffer == nullptr) {
        throw DataBufferRequiredException(kFile);
    }
    const uint64_t size = descriptor->getSegmentSize();
    const uint64_t offset = descriptor->getSegmentOffset();
    if (size == 0) {
        throw SegmentSizeZeroException(kFile);
    }
    // Compared without adding, so a huge offset cannot wrap past the check;
    // the segment then also fits the record's 32-bit data length.
    if (offset > bufferLength || size > bufferLength - offset) {
        throw BufferOverRunException(kFile);
    }
}

void SCSIRequestSupport::fillRequest(Interface::SysMod::Command::SCSIRequest& request, uint8_t* senseBuffer,
                                     uint32_t senseLength) const
{
    if (senseBuffer != nullptr) {
        if (senseLength == 0) {
            throw BadSenseBufferOrSizeException(kFile);
        }
        // A sense buffer may be lent only to a record that does not hold one yet.
        if (request.pSense != nullptr) {
            throw UnneededSenseBufferException(kFile);
        }
        request.pSense = senseBuffer;
        request.u32SenseLength = senseLength;
    } else if (senseLength != 0) {
        throw BadSenseBufferOrSizeException(kFile);
    }

    request.u32Timeout = kTimeoutSeconds;
    request.u32Direction = direction;
    request.pCdb = descriptor->getCdb();
    request.u8CdbLength = static_cast<uint8_t>(descriptor->getCdbLength());
    // When the segment is zero, pData and u32DataLength keep their prior values, which are 0 in a
    // zeroed record.
    if (descriptor->getSegmentSize() != 0) {
        request.pData = static_cast<uint8_t*>(dataBuffer) + descriptor->getSegmentOffset();
        request.u32DataLength = static_cast<uint32_t>(descriptor->getSegmentSize());
    }
}

} // namespace hal
