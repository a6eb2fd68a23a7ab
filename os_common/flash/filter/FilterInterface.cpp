/*
 * Gives the one-argument test a throwaway cut flag, so any subtree request is ignored.
 */
#include "os_common/flash/filter/FilterInterface.h"

bool FilterInterface::test(hal::DeviceBase* device)
{
    bool cutSubtree = false;
    return test(device, cutSubtree);
}
