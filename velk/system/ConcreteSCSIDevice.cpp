/*
 * Forwards each SCSI, SMP and AACAPI request of a device to the system-layer transports, always
 * passing the address the device was built with; that address is the object's only state. SCSI
 * requests go through the cached send, which may answer from the adapter's read cache unless the
 * command turns lookup or storing off.
 */
#include "velk/system/ConcreteSCSIDevice.h"

#include "velk/commands/SMPCommand.h"
#include "velk/commands/ScsiCommand.h"
#include "velk/system/AACAPITransport.h"
#include "velk/system/CachedSend.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/SCSITransport.h"
#include "velk/system/SISRouting.h"

ConcreteSCSIDevice::ConcreteSCSIDevice(const std::string& address) : address_(address) {}

bool ConcreteSCSIDevice::Execute(ScsiCommand& command)
{
    Interface::SysMod::Command::SCSIRequest& request = *command.GetRequest();
    // The lambda lets the transport report the data bytes it moved back to the command. The SCSI
    // status is checked only after a delivered request, so a failed send is false whatever
    // bScsiStatus holds.
    return Core::SysMod::SendCachedSCSIRequest(address_, request, command.IsCacheLookupDisabled(),
                                               command.IsCacheStoreDisabled(),
                                               [&](uint32_t moved) { return command.RecordDataInMoved(moved); }) &&
           request.bScsiStatus == 0;
}

bool ConcreteSCSIDevice::Query()
{
    return false;
}

bool ConcreteSCSIDevice::RescanBus()
{
    return Core::SysMod::RescanBus(address_);
}

bool ConcreteSCSIDevice::SupportsSMP()
{
    return Core::SysMod::IsExpanderAddress(address_);
}

bool ConcreteSCSIDevice::ExecuteSMP(SMPCommand& command)
{
    return Core::SysMod::SendSMPRequest(address_, *command.GetRequest(), &command.ResponseBytes());
}

bool ConcreteSCSIDevice::SendAACAPIRequest(int request)
{
    // Only the low 8 bits of the request are sent; for example, 0x1A3 goes out as 0xA3.
    return Core::SysMod::SendAACAPIRequest(address_, static_cast<uint8_t>(request & 0xFF));
}
