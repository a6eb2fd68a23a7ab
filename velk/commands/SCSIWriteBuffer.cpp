/*
 * Keeps the WRITE BUFFER command block inside the object and points the request at it. SetSegment
 * rewrites the offset, length, data pointer and direction for each chunk before it is sent.
 */
#include "velk/commands/SCSIWriteBuffer.h"

#include "velk/system/RequestBuffer.h"

SCSIWriteBuffer::SCSIWriteBuffer(uint32_t mode, const void* data, uint32_t length, uint8_t bufferId) : cdb{}
{
    cdb[0] = 0x3B;
    cdb[1] = static_cast<uint8_t>(mode);
    cdb[2] = bufferId;
    Interface::SysMod::Command::SCSIRequest& request = *GetRequest();
    request.pCdb = cdb;
    request.u8CdbLength = sizeof cdb;
    SetSegment(data, 0, length);
}

SCSIWriteBuffer::~SCSIWriteBuffer() = default;

void SCSIWriteBuffer::SetSegment(const void* data, uint32_t offset, uint32_t length)
{
    // The buffer offset goes into bytes 3 to 5 and the parameter list length into bytes 6 to 8,
    // each three bytes big-endian.
    Core::SysMod::PutBigEndian(cdb + 3, offset, 3);
    Core::SysMod::PutBigEndian(cdb + 6, length, 3);
    Interface::SysMod::Command::SCSIRequest& request = *GetRequest();
    request.pData = const_cast<void*>(data);
    request.u32DataLength = length;
    // Direction 5 is chosen only for a null pointer together with length 0. A null pointer with a
    // nonzero length is still sent as data-out (2).
    request.u32Direction = data == nullptr && length == 0 ? 5 : 2;
}
