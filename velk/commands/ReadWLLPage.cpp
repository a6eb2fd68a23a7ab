#include "velk/commands/ReadWLLPage.h"

#include "velk/commands/HostOrder.h"
#include "velk/commands/ScsiCommandBlock.h"

bool ReadWLLPage::Execute(SCSIDevice& device)
{
    // Page control 1, page 0x36, allocation length 4096; the transfer length
    // bounds what arrives.
    const uint8_t cdb[10] = {0x4D, 0x00, 0x76, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00};
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, buffer_, kLength);
    if (!ScsiCommand::Execute(device)) {
        return false;
    }
    BigEndianFieldToHostOrder<uint16_t>(buffer_ + 21);
    BigEndianFieldToHostOrder<uint64_t>(buffer_ + 36);
    BigEndianFieldToHostOrder<uint64_t>(buffer_ + 44);
    return true;
}

bool ReadWLLSmartPageParam0::Execute(SCSIDevice& device)
{
    // Page control 1, page 0x2F, parameter pointer 0, allocation length 16.
    const uint8_t cdb[10] = {0x4D, 0x00, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00};
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, buffer_, kLength);
    return ScsiCommand::Execute(device);
}

bool ReadWLLSmartPageParam4::Execute(SCSIDevice& device)
{
    // Page control 1, page 0x2F, parameter pointer 4, allocation length 256.
    const uint8_t cdb[10] = {0x4D, 0x00, 0x6F, 0x00, 0x00, 0x00, 0x04, 0x01, 0x00, 0x00};
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, buffer_, kLength);
    return ScsiCommand::Execute(device);
}
