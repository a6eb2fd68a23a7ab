/*
 * Builds an ATA PASS-THROUGH (16) block around DOWNLOAD MICROCODE once in the constructor.
 * SetSegment then rewrites the block count, the block offset and the data pointer, so the same
 * block can carry another piece.
 */
#include "velk/commands/SCSIATADownloadMicrocode.h"

namespace {

constexpr uint32_t kBlock = 512;

}  // namespace

SCSIATADownloadMicrocode::SCSIATADownloadMicrocode(uint32_t mode, const void* image, uint32_t length) : cdb{}
{
    cdb[0] = 0x85;
    cdb[1] = 0x0A;  // PIO data-out
    cdb[2] = 0x06;  // to the device, length in blocks in the COUNT field
    cdb[4] = static_cast<uint8_t>(mode);
    cdb[14] = 0x92;
    Interface::SysMod::Command::SCSIRequest& request = *GetRequest();
    request.pCdb = cdb;
    request.u8CdbLength = sizeof cdb;
    request.u32Direction = 2;
    SetSegment(image, 0, length);
}

SCSIATADownloadMicrocode::~SCSIATADownloadMicrocode() = default;

void SCSIATADownloadMicrocode::SetSegment(const void* data, uint32_t offset, uint32_t length)
{
    // Both values drop their remainder to whole 512-byte blocks: a 1000-byte length gives 1 block
    // while the data length stays 1000.
    const uint32_t blocks = length / kBlock;
    const uint32_t at = offset / kBlock;
    // Low bytes go to 6 and 10 and high bytes to 8 and 12, so only 16 bits of each survive: 65536
    // blocks wraps to 0.
    cdb[6] = static_cast<uint8_t>(blocks);
    cdb[8] = static_cast<uint8_t>(blocks >> 8);
    cdb[10] = static_cast<uint8_t>(at);
    cdb[12] = static_cast<uint8_t>(at >> 8);
    Interface::SysMod::Command::SCSIRequest& request = *GetRequest();
    request.pData = const_cast<void*>(data);
    request.u32DataLength = length;
}
