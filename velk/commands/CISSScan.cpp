/*
 * Builds the rescan block at each Execute and sends it through the base SCSI command's Execute.
 */
#include "velk/commands/CISSScan.h"

#include "velk/commands/ScsiCommandBlock.h"

bool CISSScan::Execute(SCSIDevice& device)
{
    const uint8_t cdb[16] = {0x02};
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiNoDataRescan, nullptr, 0);
    return ScsiCommand::Execute(device);
}
