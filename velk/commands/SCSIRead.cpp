/*
 * Builds READ(10) and READ(16) blocks with a big-endian address and a block count derived from the
 * byte length. Requests the block cannot express are refused with a status and never sent.
 */
#include "velk/commands/SCSIRead.h"

#include "velk/commands/ScsiCommandBlock.h"
#include "velk/system/RequestBuffer.h"

namespace {

constexpr uint32_t kRead10BlockSize = 512;
constexpr uint32_t kRead10MostBlocks = 0xFFFF;

}  // namespace

bool SCSIRead10::Execute(SCSIDevice& device)
{
    const uint32_t blocks = length_ / kRead10BlockSize;
    // 0xFFFF blocks is 33,553,920 bytes; anything longer sets kScsiRefusedStatus and returns
    // before sending.
    if (blocks > kRead10MostBlocks) {
        GetRequest()->i32LowLevelStatus = kScsiRefusedStatus;
        return false;
    }
    uint8_t cdb[10] = {0x28};
    Core::SysMod::PutBigEndian(cdb + 2, lba_, 4);
    Core::SysMod::PutBigEndian(cdb + 7, blocks, 2);
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, buffer_, length_);
    return ScsiCommand::Execute(device);
}

bool SCSIRead16::Execute(SCSIDevice& device)
{
    if (blockSize_ == 0) {
        GetRequest()->i32LowLevelStatus = kScsiRefusedStatus;
        return false;
    }
    uint8_t cdb[16] = {0x88};
    Core::SysMod::PutBigEndian(cdb + 2, lba_, 8);
    // The count is the whole blocks of the length: a block size of 4096 and 10000 bytes ask for 2
    // blocks.
    Core::SysMod::PutBigEndian(cdb + 10, length_ / blockSize_, 4);
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, buffer_, length_);
    return ScsiCommand::Execute(device);
}
