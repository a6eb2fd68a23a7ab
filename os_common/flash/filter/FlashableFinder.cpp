/*
 * Finds the flashable devices in a device tree, or filters a given set, by running each filter on
 * every device and keeping only those no filter refused. Each filter walks the whole tree
 * separately, and a device that one filter passes but another refuses is dropped by the final set
 * difference. While walking, each filter records its own passed and refused devices. A refusal
 * with the cut flag set refuses the device's whole flashable subtree.
 */
#include "os_common/flash/filter/FlashableFinder.h"

#include "os_common/flash/filter/DeviceSetOperations.h"
#include "os_common/hal/flashDevice.h"

namespace {

constexpr const char* kSourceFile = "..\\os_common\\flash\\filter\\flashableFinder";

bool isReachable(const hal::DeviceBase* device)
{
    // A device with no interface or with an empty id counts as refused by every filter.
    return device->getInterface() != nullptr && !device->getId().empty();
}

} // namespace

bool FlashableFinder::passes(FilterInterface* filter, hal::DeviceBase* device)
{
    if (filter == nullptr || device == nullptr || !isReachable(device)) {
        return false;
    }
    return !filter->test(device);
}

bool FlashableFinder::descend(FilterInterface* filter, hal::DeviceBase* device)
{
    if (filter == nullptr || device == nullptr) {
        return false;
    }
    // The root is always descended, even when the filter refuses it, so a refused root never cuts
    // off the tree.
    if (device->parent == nullptr) {
        return true;
    }
    if (!isReachable(device)) {
        return false;
    }
    bool cutSubtree = false;
    // Descent stops only when the filter both refuses the device and sets the cut flag.
    return !(filter->test(device, cutSubtree) && cutSubtree);
}

void FlashableFinder::addFilter(FilterInterface* filter)
{
    if (filter == nullptr) {
        throw NullFilterException(kSourceFile, __LINE__);
    }
    filters.push_back(filter);
}

hal::DeviceSet FlashableFinder::findFlashable(hal::DeviceBase* start)
{
    if (start == nullptr) {
        throw InvalidNullDeviceNodeException(kSourceFile, __LINE__);
    }
    hal::DeviceSet passed;
    hal::DeviceSet refused;
    // With no filters the whole flashable subtree passes, including start itself.
    if (filters.empty()) {
        collectSubtree(start, passed);
        return passed;
    }
    for (FilterInterface* filter : filters) {
        walk(start, filter, passed, refused);
    }
    return setDifference(passed, refused);
}

hal::DeviceSet FlashableFinder::filterDevices(const hal::DeviceSet& devices)
{
    if (filters.empty()) {
        return devices;
    }
    hal::DeviceSet passed;
    hal::DeviceSet refused;
    // No tree is walked here, so a filter's cut flag has no effect.
    for (hal::DeviceBase* device : devices) {
        for (FilterInterface* filter : filters) {
            record(device, filter, passed, refused);
        }
    }
    return setDifference(passed, refused);
}

void FlashableFinder::collectSubtree(hal::DeviceBase* device, hal::DeviceSet& nodes)
{
    if (device == nullptr) {
        throw InvalidNullDeviceNodeException(kSourceFile, __LINE__);
    }
    nodes.insert(device);
    for (hal::DeviceBase* child : device->getChildren()) {
        // start is taken whatever its type, but only children of the FlashDeviceBase type are
        // followed, so a child of any other type hides its whole subtree.
        if (dynamic_cast<hal::FlashDeviceBase*>(child) != nullptr) {
            collectSubtree(child, nodes);
        }
    }
}

void FlashableFinder::walk(hal::DeviceBase* device, FilterInterface* filter, hal::DeviceSet& passed,
                           hal::DeviceSet& refused)
{
    if (device == nullptr) {
        throw InvalidNullDeviceNodeException(kSourceFile, __LINE__);
    }
    record(device, filter, passed, refused);
    if (descend(filter, device)) {
        for (hal::DeviceBase* child : device->getChildren()) {
            if (dynamic_cast<hal::FlashDeviceBase*>(child) != nullptr) {
                walk(child, filter, passed, refused);
            }
        }
        return;
    }
    // The cut subtree includes the device itself, which record has already refused.
    hal::DeviceSet cut;
    collectSubtree(device, cut);
    filter->rejectedDevices.insert(cut.begin(), cut.end());
    refused.insert(cut.begin(), cut.end());
}

void FlashableFinder::record(hal::DeviceBase* device, FilterInterface* filter, hal::DeviceSet& passed,
                             hal::DeviceSet& refused)
{
    if (passes(filter, device)) {
        passed.insert(device);
        filter->passedDevices.insert(device);
    } else {
        refused.insert(device);
        filter->rejectedDevices.insert(device);
    }
}
