/*
 * Builds RECEIVE DIAGNOSTIC RESULTS with PCV set and judges a short reply against the page length.
 * It swaps the header to host order only when the send succeeds.
 */
#include "velk/commands/ReceiveDiagnosticPage.h"

#include "velk/commands/HostOrder.h"
#include "velk/commands/ScsiCommandBlock.h"

bool ReceiveDiagnosticPage(ScsiCommand& command, SCSIDevice& device, uint8_t page, uint16_t allocation,
                           uint8_t* buffer, uint32_t length)
{
    // The allocation goes big-endian into bytes 3 and 4, so 0x040C gives 0x04 and 0x0C.
    const uint8_t cdb[6] = {0x1C, 0x01, page, static_cast<uint8_t>(allocation >> 8), static_cast<uint8_t>(allocation),
                            0x00};
    FillScsiRequest(command, cdb, sizeof cdb, kScsiDataIn, buffer, length);
    command.SetReplyLengthField(ScsiCommand::kPageLength, allocation);
    if (!command.ScsiCommand::Execute(device)) {
        return false;
    }
    BigEndianFieldToHostOrder<uint16_t>(buffer + 2);
    BigEndianFieldToHostOrder<uint32_t>(buffer + 4);
    return true;
}
