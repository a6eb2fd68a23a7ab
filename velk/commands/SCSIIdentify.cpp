/*
 * Sends a standard INQUIRY with the buffer length as its one-byte allocation, and judges a short
 * reply by the additional length.
 */
#include "velk/commands/SCSIIdentify.h"

#include "velk/commands/ScsiCommandBlock.h"

bool SCSIIdentify::Execute(SCSIDevice& device)
{
    const uint8_t cdb[6] = {0x12, 0, 0, 0, static_cast<uint8_t>(length_), 0};
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, buffer_, length_);
    SetReplyLengthField(kInquiryLength, cdb[4]);
    return ScsiCommand::Execute(device);
}
