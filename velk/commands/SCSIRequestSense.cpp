/*
 * Sends a 6-byte REQUEST SENSE into the caller's buffer with read caching off.
 */
#include "velk/commands/SCSIRequestSense.h"

#include "velk/commands/ScsiCommandBlock.h"

bool SCSIRequestSense::Execute(SCSIDevice& device)
{
    SetCacheLookupDisabled(true);
    SetCacheStoreDisabled(true);
    // Only the low byte of length_ fits here: a length of 300 asks for 44 bytes, while the
    // transfer size stays 300.
    const uint8_t cdb[6] = {0x03, 0, 0, 0, static_cast<uint8_t>(length_), 0};
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, buffer_, length_);
    return ScsiCommand::Execute(device);
}
