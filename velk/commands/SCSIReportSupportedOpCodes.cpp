/*
 * Builds the 12-byte REPORT SUPPORTED OPERATION CODES command block from the stored fields and
 * sends it with read caching off.
 */
#include "velk/commands/SCSIReportSupportedOpCodes.h"

#include "velk/commands/ScsiCommandBlock.h"
#include "velk/system/RequestBuffer.h"

bool SCSIReportSupportedOpCodes::Execute(SCSIDevice& device)
{
    SetCacheLookupDisabled(true);
    SetCacheStoreDisabled(true);
    uint8_t cdb[12] = {0xA3, 0x0C, static_cast<uint8_t>(reportingOptions_ & 0x07), operationCode_, 0,
                       serviceAction_};
    // The allocation length goes big-endian into bytes 6 to 9 and is also the data-in transfer
    // size.
    Core::SysMod::PutBigEndian(cdb + 6, length_, 4);
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, buffer_, length_);
    return ScsiCommand::Execute(device);
}
