#pragma once
// Hands out the single root of the library's device tree.

#include "velk/core/SharedPtr.h"

namespace Core {

class Device;

class DeviceFactory {
public:
    // Creates and refreshes the root on the first call; every call answers the
    // same root. The first call must not race with another.
    virtual Common::shared_ptr<Device> GetRootDevice();
    virtual ~DeviceFactory();
};

}  // namespace Core
