#pragma once

#include <string>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/hal/deviceBase.h"
#include "os_common/hal/flashDevice.h"

namespace hal {

class StorageApiInterface;

// Fills the component's device tree from the storage interface: rediscovers
// the devices, creates one node per device (or reuses the node of an earlier
// build of the same interface, keeping its log and flash kind), links children
// and associates, and deletes the earlier nodes that were not seen again.
// The one family is FlashDevice.
template <typename Family>
class DeviceTreeBuilder {
public:
    class InvalidNullHwInterfaceException : public RuntimeExceptionBase {
    public:
        explicit InvalidNullHwInterfaceException(std::string file)
            : RuntimeExceptionBase("Invalid null pointer to hardware interface", std::move(file), 196)
        {
        }
    };
    class DuplicateDeviceException : public RuntimeExceptionBase {
    public:
        explicit DuplicateDeviceException(std::string file)
            : RuntimeExceptionBase("Device appears more than once in tree", std::move(file), 240)
        {
        }
    };

    explicit DeviceTreeBuilder(StorageApiInterface* hwInterface);
    DeviceTreeBuilder(const DeviceTreeBuilder&) = delete;
    DeviceTreeBuilder& operator=(const DeviceTreeBuilder&) = delete;

    // Rebuilds the tree below the root; the root stays and may have no
    // interface. A failed build leaves the nodes linked so far in the tree.
    void build(DeviceBase* root);

private:
    void prepareReuse();
    void addChildren(DeviceBase* node);
    void addAssociates(DeviceBase* node);
    DeviceBase* createDevice(const std::string& id);
    DeviceBase* findNode(const std::string& id) const;
    DeviceBase* isUnclaimed(const std::string& id) const;
    void freeUnused();
    void freeOrphans();

    StorageApiInterface* hwInterface;
    // Nodes a device id may resolve to: reusable old nodes and new ones.
    DeviceSet knownNodes;
    // Old nodes not yet linked again by this build.
    DeviceSet unclaimedNodes;
};

extern template class DeviceTreeBuilder<FlashDevice>;

} // namespace hal
