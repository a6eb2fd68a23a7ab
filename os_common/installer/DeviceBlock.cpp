/*
 * Formats a device list for reports. For example, header "H", devices a and b and reason "R" give
 * "H\n * a\n * b\nReason:\nR\n"; an empty set gives "".
 */
#include "os_common/installer/DeviceBlock.h"

namespace Ostrel {

std::string formatDeviceBlock(const hal::DeviceSet& devices, const std::string& header, const std::string& reason)
{
    if (devices.empty()) {
        return std::string();
    }
    std::string block = header + "\n";
    for (const hal::DeviceBase* device : devices) {
        block += " * " + device->getDisplayName() + "\n";
    }
    block += "Reason:\n" + reason + "\n";
    return block;
}

} // namespace Ostrel
