/*
 * Computes the difference and the intersection of device sets with the standard algorithms, which
 * require both inputs sorted by compare_ptr; each result is a new set.
 */
#include "os_common/flash/filter/DeviceSetOperations.h"

#include <algorithm>
#include <iterator>

hal::DeviceSet setDifference(const hal::DeviceSet& first, const hal::DeviceSet& second)
{
    hal::DeviceSet result;
    // A device present in both sets is dropped.
    std::set_difference(first.begin(), first.end(), second.begin(), second.end(),
                        std::inserter(result, result.end()), UniqueInterface::compare_ptr());
    return result;
}

hal::DeviceSet setIntersection(const hal::DeviceSet& first, const hal::DeviceSet& second)
{
    hal::DeviceSet result;
    std::set_intersection(first.begin(), first.end(), second.begin(), second.end(),
                          std::inserter(result, result.end()), UniqueInterface::compare_ptr());
    return result;
}
