#include "velk/commands/ReadSupportedLogPages.h"

#include "velk/commands/ScsiCommandBlock.h"

namespace {

// Sends LOG SENSE of page 0 into a zeroed buffer of `length` bytes and marks
// each listed page code in the bitmap. The list length is reply byte 3, so
// the list always lies inside the buffer.
template <uint32_t length>
bool ReadPageList(ScsiCommand& command, SCSIDevice& device, const uint8_t (&cdb)[10], uint8_t* bitmap)
{
    static_assert(length >= 4 + 255);
    uint8_t reply[length] = {};
    FillScsiRequest(command, cdb, sizeof cdb, kScsiDataIn, reply, length);
    if (!command.ScsiCommand::Execute(device)) {
        return false;
    }
    for (uint32_t i = 0; i < reply[3]; ++i) {
        const uint8_t code = reply[4 + i];
        bitmap[code / 8] = static_cast<uint8_t>(bitmap[code / 8] | 1u << (code % 8));
    }
    return true;
}

}  // namespace

bool ReadSupportedLogPages::Execute(SCSIDevice& device)
{
    // Page 0, page control 0, allocation length 256.
    static constexpr uint8_t cdb[10] = {0x4D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    return ReadPageList<kLength>(*this, device, cdb, bitmap_);
}

bool ReadNVMESupportedLogPages::Execute(SCSIDevice& device)
{
    // Page 0, page control 1, allocation length 512.
    static constexpr uint8_t cdb[10] = {0x4D, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00};
    return ReadPageList<kLength>(*this, device, cdb, bitmap_);
}
