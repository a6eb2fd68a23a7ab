/*
 * Sends INQUIRY with EVPD set for the stored page, puts the length's low byte in the allocation
 * byte, and judges a short reply by the page length.
 */
#include "velk/commands/SCSIReadVPDPage.h"

#include "velk/commands/ScsiCommandBlock.h"

bool SCSIReadVPDPage::Execute(SCSIDevice& device)
{
    const uint8_t cdb[6] = {0x12, 0x01, pageCode_, 0, static_cast<uint8_t>(length_), 0};
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, buffer_, length_);
    SetReplyLengthField(kPageLength, cdb[4]);
    return ScsiCommand::Execute(device);
}
