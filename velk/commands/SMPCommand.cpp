/*
 * Passes an SMP request to the device. Send accepts it only when the transfer succeeded, the
 * low-level status is 0 and the response frame came whole.
 */
#include "velk/commands/SMPCommand.h"

#include <cstdint>

#include "velk/commands/SMPResponse.h"

#include "velk/system/SCSIDevice.h"

bool SMPCommand::Execute(SCSIDevice& device)
{
    return device.ExecuteSMP(*this) && request.i32LowLevelStatus == 0;
}

bool SMPCommand::Send(SCSIDevice& device)
{
    request.i32LowLevelStatus = 0;
    responseBytes = 0;
    if (!Execute(device) || request.i32LowLevelStatus != 0) {
        return false;
    }
    // SMPResponseWhole reads the header as frame bytes, so the response fields are put back into
    // frame order here.
    const uint8_t header[SMPFrameHeaderSize] = {request.bFrameType, request.bFunction, request.bFunctionResult,
                                               request.bResponseByte3};
    // Request byte 2 is the allocated response length in dwords; 0 asks for all.
    const std::size_t asked =
        request.bRequestByte2 != 0 ? SMPFrameHeaderSize + 4 * std::size_t{request.bRequestByte2} : SIZE_MAX;
    // Request byte 2 of 10 gives a room of 44 bytes. If 30 bytes moved and header byte 3 announces
    // 10 dwords (44 bytes), the frame is short and Send fails.
    return SMPResponseWhole(header, responseBytes, asked);
}
