#pragma once
// A controller's logical devices for one discovery or flash operation: the
// external logical devices in reported order, and the logical drives by
// number. A number the controller's report did not name is looked for once
// more with controller commands.

#include <string>

#include "velk/core/List.h"
#include "velk/core/Map.h"

class ConcreteSCSIDevice;

namespace Core::SysMod {

class LogicalDeviceAddressMap {
public:
    using iterator = Common::map<unsigned short, std::string>::iterator;

    // What the controller's logical-device discovery finds.
    struct Found {
        Common::list<std::string> externalDevices;
        Common::map<unsigned short, std::string> logicalDrives;
    };

    // Runs the controller's logical-device discovery (or takes its cached result).
    explicit LogicalDeviceAddressMap(const ConcreteSCSIDevice& controller);
    // Starts from what an earlier discovery of the controller found.
    LogicalDeviceAddressMap(const ConcreteSCSIDevice& controller, const Found& found);

    // The drive's entry, or end() when neither the report nor the controller
    // commands name it.
    iterator find(unsigned short number);
    iterator end() { return logicalDrives_.end(); }

    const Common::list<std::string>& externalDevices() const { return externalDevices_; }

private:
    Common::list<std::string> externalDevices_;
    Common::map<unsigned short, std::string> logicalDrives_;
    std::string controllerAddress_;
};

}  // namespace Core::SysMod
