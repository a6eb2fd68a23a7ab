#pragma once

#include <string>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/operating_system/KernelInfo.h"

namespace hal {
class StorageApiInterface;
}

namespace Ostrel {

// The installer's discovery object: the kernel information and the root of
// the framework's device tree (empty id, no parent, no interface). The whole
// tree below the root is deleted with it.
struct DiscoveryRoot : public NonCopyable {
    DiscoveryRoot() : rootDevice(std::string(), nullptr) {}
    ~DiscoveryRoot() override { rootDevice.deleteTree(); }

    KernelInfo kernelInfo;
    hal::FlashDeviceBase rootDevice;
};

// Mirrors the storage interface's devices under the root device.
void buildDeviceTree(DiscoveryRoot& discovery, hal::StorageApiInterface* storage);

// The printout of the whole tree below the root device.
void printDeviceTree(DiscoveryRoot& discovery, std::string& text);

} // namespace Ostrel
