#pragma once

#include "os_common/flash/FlashTask.h"
#include "os_common/hal/deviceBase.h"

namespace Ostrel {

// A flash task for one node class T of the device tree: flashDevice accepts
// only nodes of that class and hands them to flashTypedDevice.
template <typename T>
class DeviceFlashTask : public FlashTask {
public:
    using FlashTask::FlashTask;
    ~DeviceFlashTask() override = default;

    void flashDevice(hal::DeviceBase* device) override
    {
        requireInterfaces(device, sourceFile, __LINE__);
        T* typed = dynamic_cast<T*>(device);
        if (typed == nullptr) {
            throw InternalErrorException(sourceFile, __LINE__)
                << "Device " << device->getDisplayName() << " of type " << device->getDeviceType()
                << " is not a flashable device";
        }
        flashTypedDevice(typed);
    }

protected:
    // The flash of a node of class T; ends by throwing its outcome.
    virtual void flashTypedDevice(T* device) = 0;

private:
    static constexpr const char* sourceFile = "..\\os_common\\flash\\deviceFlashTask";
};

} // namespace Ostrel
