/*
 * Refuses a device that has no host, or whose own or host's host status is not OK; it never cuts
 * the subtree.
 */
#include "os_common/flash/filter/HostStatusFilter.h"

namespace Ostrel {

std::string HostStatusFilter::toString() const
{
    return "Requires host device and its parent device to have \"OK\" status";
}

bool HostStatusFilter::test(hal::DeviceBase* device, bool& cutSubtree)
{
    cutSubtree = false;
    return device->host == nullptr || !device->isHostStatusOk() || !device->host->isHostStatusOk();
}

} // namespace Ostrel
