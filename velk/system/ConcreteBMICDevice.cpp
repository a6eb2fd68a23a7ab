/*
 * Sends controller commands through the cached BMIC path and keeps, per opcode, a reply size
 * learnt from the controller. The size map is read and written only under transferSizesMutex_. The
 * copy constructor builds a fresh mutex of its own and copies the map through CopyTransferSizes,
 * under the source's lock.
 */
#include "velk/system/ConcreteBMICDevice.h"

#include "velk/commands/BmicCommand.h"
#include "velk/core/ScopedMutexLock.h"
#include "velk/system/CachedSend.h"

using TransferSizesLock = Common::Synchronization::ScopedMutexLock<Common::Synchronization::ProcessMutex>;

ConcreteBMICDevice::ConcreteBMICDevice(const std::string& address, uint16_t maxLogicalDrives,
                                       uint16_t maxPhysicalDrives)
    : address_(address), maxLogicalDrives_(maxLogicalDrives), maxPhysicalDrives_(maxPhysicalDrives), transferSizes_()
{
}

ConcreteBMICDevice::ConcreteBMICDevice(const ConcreteBMICDevice& other)
    : BMICDevice(other), address_(other.address_), maxLogicalDrives_(other.maxLogicalDrives_),
      maxPhysicalDrives_(other.maxPhysicalDrives_), transferSizesMutex_(),
      transferSizes_(other.CopyTransferSizes())
{
}

Common::map<unsigned char, unsigned int> ConcreteBMICDevice::CopyTransferSizes() const
{
    TransferSizesLock lock(&transferSizesMutex_);
    return transferSizes_;
}

uint16_t ConcreteBMICDevice::GetMaxLogicalDrives()
{
    return maxLogicalDrives_;
}

uint16_t ConcreteBMICDevice::GetMaxPhysicalDrives()
{
    return maxPhysicalDrives_;
}

bool ConcreteBMICDevice::Execute(BmicCommand& command)
{
    Interface::SysMod::Command::BMICRequest& request = *command.GetRequest();
    // A delivered request with a non-zero SCSI status counts as a failure; a cached replay carries
    // the kept status, so it is judged the same way.
    return Core::SysMod::SendCachedBMICRequest(address_, request, command.IsCacheLookupDisabled(),
                                               command.IsCacheStoreDisabled()) &&
           request.bScsiStatus == 0;
}

uint32_t ConcreteBMICDevice::GetTransferSize(uint8_t opcode)
{
    TransferSizesLock lock(&transferSizesMutex_);
    const auto found = transferSizes_.lookup(opcode);
    if (found != transferSizes_.end()) {
        return found->second;
    }
    // Entering 0 records that the opcode was asked about; later calls find it and return 0 until
    // SetTransferSize stores a size.
    transferSizes_.insert(Common::pair<unsigned char, unsigned int>(opcode, 0));
    return 0;
}

void ConcreteBMICDevice::SetTransferSize(uint8_t opcode, uint32_t size)
{
    TransferSizesLock lock(&transferSizesMutex_);
    transferSizes_.insert(Common::pair<unsigned char, unsigned int>(opcode, size));
}
