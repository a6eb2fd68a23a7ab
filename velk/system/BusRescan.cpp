/*
 * Asks the controller behind an address to rescan its bus with IOCTL_SCSI_RESCAN_BUS, which takes
 * no input or output buffer.
 */
#include "velk/core/DebugLog.h"
#include "velk/system/DeviceControl.h"
#include "velk/system/SCSITransport.h"
#include "velk/system/OpenAddress.h"

#include "platform/bus_rescan.h"

namespace Core::SysMod {

bool RescanBus(const std::string& address)
{
    DeviceAddress fields;
    NodeHandle node;
    OpenAddress(address, fields, node);
    return SendRescanBus(node);
}

bool SendRescanBus(const NodeHandle& node)
{
    // A node that is not open returns false without sending anything.
    if (!IsNodeOpen(node)) {
        return false;
    }
    DWORD returned = 0;
    uint32_t lowLevelStatus = 0;
    const bool ok = DeviceControl(node.handle, IOCTL_SCSI_RESCAN_BUS, nullptr, 0, nullptr, 0, &returned,
                                  lowLevelStatus, DeviceControlTries);
    // This line is logged whether or not the control succeeded.
    Common::DebugLogMasked(0x1000, "Sent IOCTL_SCSI_RESCAN_BUS to controller");
    return ok;
}

}  // namespace Core::SysMod
