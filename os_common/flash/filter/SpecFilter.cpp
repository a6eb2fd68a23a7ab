/*
 * Checks the SPC revision that SAS drives report; any other device with a storage interface
 * passes.
 */
#include "os_common/flash/filter/SpecFilter.h"

#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/hal/storageApiInterface.h"

namespace Ostrel {

namespace {

// The INQUIRY version codes of SPC-2, SPC-3 and SPC-4.
bool isSupportedSpcVersion(int32_t version)
{
    return version == 4 || version == 5 || version == 6;
}

} // namespace

std::string SpecFilter::toString() const
{
    return "Disk devices must have SPC-2, SPC-3, or SPC-4";
}

bool SpecFilter::test(hal::DeviceBase* device, bool&)
{
    hal::StorageApiInterface* storage = device->getInterface();
    // Without an interface the revision attribute cannot be named, so the device is refused.
    if (storage == nullptr) {
        return true;
    }
    const auto* disk = dynamic_cast<const hal::FlashDevice::Disk*>(device);
    if (disk == nullptr || !disk->matches(hal::FlashDevice::Disk::kInterfaceSas)) {
        // Non-disk devices and non-SAS disks are not checked.
        return false;
    }
    // Any parsed revision other than 4, 5 or 6 refuses the drive.
    return !isSupportedSpcVersion(stringToInt(device->getAttribute(storage->PhysicalDriveAttrSPCRev), 16));
}

} // namespace Ostrel
