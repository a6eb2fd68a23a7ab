/*
 * Refuses unhealthy devices, cutting the subtree when the device itself or an ancestor is
 * unhealthy.
 */
#include "os_common/flash/filter/StatusFilter.h"

namespace Ostrel {

std::string StatusFilter::toString() const
{
    return "Requires device and all attached and associated devices to have \"OK\" status";
}

bool StatusFilter::test(hal::DeviceBase* device, bool& cutSubtree)
{
    cutSubtree = false;
    if (!device->isStatusOk() || !device->areAncestorsOk()) {
        cutSubtree = true;
        return true;
    }
    // Associates must be healthy and the associated subtree too; either failing refuses the device
    // alone.
    if (device->areAssociatesOk()) {
        return !device->isAssociatedSubtreeOk();
    }
    return true;
}

} // namespace Ostrel
