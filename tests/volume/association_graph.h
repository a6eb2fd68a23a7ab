// The links the association operations left in a device tree, one line per
// device and association: "holder NAME member member ...", devices named by
// their unique ids without the given prefix, holders in tree order.
#pragma once

#include <string>
#include <vector>

#include "velk/core/Device.h"
#include "velk/core/DeviceAssociation.h"
#include "velk/schema/AssociationNames.h"

namespace volumetest {

inline const char* const kAssociationNames[] = {
    ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE, ASSOCIATION_DATA_DRIVE,         ASSOCIATION_SPARE_DRIVE,
    ASSOCIATION_TRANSIENT_DATA_DRIVE,      ASSOCIATION_ACTIVE_SPARE,       ASSOCIATION_STORAGE_VOLUME_DEVICE,
    ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER, ASSOCIATION_PORT_DEVICE,
};

inline std::string ShortId(const Common::shared_ptr<Core::Device>& device, const std::string& prefix)
{
    const std::string id = device->GetUniqueId();
    return id.compare(0, prefix.size(), prefix) == 0 ? id.substr(prefix.size()) : id;
}

inline void ListAssociations(const Common::shared_ptr<Core::Device>& device, const std::string& prefix,
                             std::vector<std::string>& lines)
{
    for (const char* name : kAssociationNames) {
        const Common::shared_ptr<Core::DeviceAssociation> association = device->GetAssociation(name);
        if (!association) {
            continue;
        }
        std::string line = ShortId(device, prefix) + " " + name;
        for (auto it = association->BeginDevices(); it != association->EndDevices(); ++it) {
            line += " " + ShortId(*it, prefix);
        }
        lines.push_back(line);
    }
    for (auto it = device->BeginChildren(); it != device->EndChildren(); ++it) {
        ListAssociations(*it, prefix, lines);
    }
}

// The links below (and of) the device.
inline std::vector<std::string> Associations(const Common::shared_ptr<Core::Device>& device,
                                             const std::string& prefix = "")
{
    std::vector<std::string> lines;
    ListAssociations(device, prefix, lines);
    return lines;
}

}  // namespace volumetest
