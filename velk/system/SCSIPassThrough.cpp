/*
 * Sends a protocol command as a plain SCSI pass-through. It builds one buffer holding the
 * pass-through record with a sense area right behind it, hands that buffer to the driver as both
 * input and output, and then reads the result back from the same record. The result is the bytes
 * moved, a short-write flag, the SCSI status and the sense. When the driver takes the request,
 * success also needs a SCSI status of 0.
 */
#include "velk/core/DebugLog.h"
#include "velk/system/DeviceControl.h"
#include "velk/system/PassThroughWithSense.h"
#include "velk/system/ProtocolDispatcher.h"
#include "velk/system/ShortWrite.h"
#include "velk/system/TransportTrace.h"

#include "platform/storage_ioctl.h"

#include <algorithm>
#include <cstring>

namespace Core::SysMod {

namespace {

constexpr int TraceMask = 0x20;
constexpr UCHAR SenseAreaSize = PassThroughWithSense::SenseAreaSize;

// The driver codes DriverDirection chooses from by the command's direction; the second and third
// entries both map to data out.
constexpr DirectionCodes DataDirections = {SCSI_IOCTL_DATA_IN, SCSI_IOCTL_DATA_OUT, SCSI_IOCTL_DATA_OUT,
                                            SCSI_IOCTL_DATA_UNSPECIFIED, SCSI_IOCTL_DATA_UNSPECIFIED};

}  // namespace

bool SendSCSIPassThrough(const NodeHandle& node, ProtocolCommand& command)
{
    PassThroughWithSense request;
    // Zeroing the whole request leaves path, target and logical unit at 0:0:0 when the address is
    // not a SCSI one, and leaves the sense area empty.
    std::memset(&request, 0, sizeof request);
    SCSI_PASS_THROUGH_DIRECT& record = request.record;
    record.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    record.SenseInfoLength = SenseAreaSize;
    // The sense area lies inside the same buffer as the record, so the driver's sense comes back
    // in the output without a second buffer.
    record.SenseInfoOffset = offsetof(PassThroughWithSense, sense);
    if (command.protocolAddress.compare(0, 4, "SCSI") == 0) {
        ParseSCSIAddress(command.protocolAddress, record.PathId, record.TargetId, record.Lun);
    }
    record.TimeOutValue = command.timeout == 0 ? 1 : command.timeout;
    record.DataIn = static_cast<UCHAR>(DriverDirection(command.direction, DataDirections));
    record.DataTransferLength = command.dataLength;
    record.DataBuffer = command.data;
    // The length is capped at the record's Cdb array, so the copy below cannot run past it; a
    // 32-byte block would send only the array's bytes.
    record.CdbLength = static_cast<UCHAR>(std::min<std::size_t>(command.cdbLength, sizeof record.Cdb));
    if (command.cdb != nullptr) {
        std::memcpy(record.Cdb, command.cdb, record.CdbLength);
    }

    DWORD returned = 0;
    bool ok = DeviceControl(node.handle, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof request, &request,
                            sizeof request, &returned, command.lowLevelStatus, DeviceControlTries);
    if (ok) {
        // The driver rewrites DataTransferLength with what the device moved, and the cap keeps it
        // within the caller's length: asked 512, driver reports 600, 512 is kept.
        const uint32_t moved = std::min<uint32_t>(record.DataTransferLength, command.dataLength);
        if (command.transferred != nullptr) {
            *command.transferred = moved;
        }
        command.dataOutShort = TookShort(command.direction, moved, command.dataLength);
        // From here on a command the driver took still fails on any nonzero SCSI status, yet the
        // transfer count and sense are still filled in.
        ok = record.ScsiStatus == 0;
        // Output longer than the bare record means the driver wrote sense bytes behind it.
        if (returned > sizeof(SCSI_PASS_THROUGH_DIRECT) && command.sense != nullptr && command.senseLength != 0) {
            // When the caller's sense buffer is larger than the area, it is zeroed first and its
            // length is lowered to the area's size, so the tail reads zero.
            if (command.senseLength > SenseAreaSize) {
                std::memset(command.sense, 0, command.senseLength);
                command.senseLength = SenseAreaSize;
            }
            std::memcpy(command.sense, request.sense, command.senseLength);
        }
    } else {
        Common::DebugLogMasked(TraceMask, "Error Code: 0x%4X", command.lowLevelStatus);
    }
    // Copied on either outcome, so callers always see the record's status field.
    command.scsiStatus = record.ScsiStatus;
    return ok;
}

}  // namespace Core::SysMod
