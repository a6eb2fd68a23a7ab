/*
 * Sends MODE SENSE(10) for the stored page and subpage with the buffer length big-endian in bytes
 * 7-8, so 4096 bytes gives 0x10, 0x00.
 */
#include "velk/commands/SCSIModeSense.h"

#include "velk/commands/ScsiCommandBlock.h"

bool SCSIModeSense::Execute(SCSIDevice& device)
{
    const uint8_t cdb[10] = {0x5A, 0x08 /* DBD */, pageCode_, subpageCode_, 0, 0, 0,
                             static_cast<uint8_t>(length_ >> 8), static_cast<uint8_t>(length_), 0};
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, buffer_, length_);
    return ScsiCommand::Execute(device);
}
