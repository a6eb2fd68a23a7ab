#include "os_common/installer/DiscoveryRoot.h"

#include "os_common/hal/deviceTreeBuilder.h"

namespace Ostrel {

void buildDeviceTree(DiscoveryRoot& discovery, hal::StorageApiInterface* storage)
{
    hal::DeviceTreeBuilder<hal::FlashDevice> builder(storage);
    builder.build(&discovery.rootDevice);
}

void printDeviceTree(DiscoveryRoot& discovery, std::string& text)
{
    discovery.rootDevice.printTree(text);
}

} // namespace Ostrel
