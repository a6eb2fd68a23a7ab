#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/flash/filter/FilterInterface.h"
#include "os_common/hal/deviceBase.h"

// Applies an ordered list of filters to a subtree of the device tree or to a
// set of devices and answers the devices that every filter accepted, recording
// in each filter the devices it passed and refused. The filters are neither
// owned nor copied and must outlive the finder.
class FlashableFinder {
public:
    class NullFilterException : public RuntimeExceptionBase {
    public:
        NullFilterException(std::string file, int32_t line)
            : RuntimeExceptionBase("Invalid NULL pointer to filter", std::move(file), line)
        {
        }
    };
    class InvalidNullDeviceNodeException : public RuntimeExceptionBase {
    public:
        InvalidNullDeviceNodeException(std::string file, int32_t line)
            : RuntimeExceptionBase("Null pointer to DeviceTreeNode", std::move(file), line)
        {
        }
    };

    FlashableFinder() = default;
    virtual ~FlashableFinder() = default;

    FlashableFinder(const FlashableFinder&) = delete;
    FlashableFinder& operator=(const FlashableFinder&) = delete;

    // Whether the filter accepts the device: it needs an interface and an id.
    virtual bool passes(FilterInterface* filter, hal::DeviceBase* device);
    // Whether the walk goes on below the device: always from the root, never
    // below a device without interface or id, nor below one the filter
    // refuses with its whole subtree.
    virtual bool descend(FilterInterface* filter, hal::DeviceBase* device);

    void addFilter(FilterInterface* filter);
    // The devices of the subtree from start, start included, that every
    // filter accepted.
    hal::DeviceSet findFlashable(hal::DeviceBase* start);
    // The members of the set that every filter accepted, each tested alone.
    hal::DeviceSet filterDevices(const hal::DeviceSet& devices);

private:
    // The device and, child by child, every flashable device below it.
    static void collectSubtree(hal::DeviceBase* device, hal::DeviceSet& nodes);
    void walk(hal::DeviceBase* device, FilterInterface* filter, hal::DeviceSet& passed, hal::DeviceSet& refused);
    void record(hal::DeviceBase* device, FilterInterface* filter, hal::DeviceSet& passed, hal::DeviceSet& refused);

    std::vector<FilterInterface*> filters;
};
