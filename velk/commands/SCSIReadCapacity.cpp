/*
 * Sends READ CAPACITY(10) or (16) for a given address. Only after success does it swap the
 * returned address and block length in place to host order.
 */
#include "velk/commands/SCSIReadCapacity.h"

#include "velk/commands/HostOrder.h"
#include "velk/commands/ScsiCommandBlock.h"
#include "velk/system/RequestBuffer.h"

bool SCSIReadCapacity10::Execute(SCSIDevice& device)
{
    uint8_t cdb[10] = {0x25};
    Core::SysMod::PutBigEndian(cdb + 2, lba_, 4);
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, result_, kLength);
    if (!ScsiCommand::Execute(device)) {
        return false;
    }
    // A failed send returns earlier, leaving the result unswapped as the device wrote it.
    BigEndianFieldToHostOrder<uint32_t>(result_);
    BigEndianFieldToHostOrder<uint32_t>(result_ + 4);
    return true;
}

bool SCSIReadCapacity16::Execute(SCSIDevice& device)
{
    uint8_t cdb[16] = {0x9E, 0x10};
    Core::SysMod::PutBigEndian(cdb + 2, lba_, 8);
    // Allocation 32 fits in byte 13 alone, and bytes 10-12 stay zero.
    cdb[13] = static_cast<uint8_t>(kLength);
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, result_, kLength);
    if (!ScsiCommand::Execute(device)) {
        return false;
    }
    BigEndianFieldToHostOrder<uint64_t>(result_);
    BigEndianFieldToHostOrder<uint32_t>(result_ + 8);
    return true;
}
