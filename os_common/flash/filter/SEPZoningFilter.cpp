/*
 * Refuses SEP devices whose zoning check fails, without cutting the subtree.
 */
#include "os_common/flash/filter/SEPZoningFilter.h"

namespace Ostrel {

std::string SEPZoningFilter::toString() const
{
    return "SEP Flash in Zoned environment is not allowed";
}

bool SEPZoningFilter::test(hal::DeviceBase* device, bool& cutSubtree)
{
    cutSubtree = false;
    // Devices of any other type always pass.
    return device->isDeviceType(hal::DeviceTypeSep) && !device->isSepZoningOk();
}

} // namespace Ostrel
