// The management side of a controller whose devices lie in a domain of
// 8-byte device addresses (the controller a PQI driver's port reaches, a SIS
// controller): a CISS controller that answers the management reads and
// writes and knows the domain's disks, tape drives and enclosure processors
// under the device numbers their addresses carry (address byte 6 and, less
// one, the low six bits of byte 7; an address whose byte 3 names a unit, or
// whose byte 7 carries no number, names no device of its own), and its
// expanders under the numbers they are given. It is made when first asked,
// once the domain is complete.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sim/ciss_controller.h"
#include "sim/sas.h"

namespace sim {

// What the controller's identify reply says of the domain's drives beyond
// their own data, by device address.
using DomainDriveReports = std::map<uint64_t, CissDriveReport>;

// The device number an 8-byte device address of the domain carries, when
// it names a device.
std::optional<uint16_t> domainDeviceNumber(uint64_t address);

class DomainManagement {
public:
    // Without settings the controller answers no management command.
    DomainManagement(std::string name, std::optional<CissControllerSettings> settings,
                     DomainDriveReports reports = {});

    // The controller, null without settings.
    const CissController* controller(const SasDomain& domain) const;

private:
    const std::string name_;
    const std::optional<CissControllerSettings> settings_;
    const DomainDriveReports reports_;
    mutable std::once_flag made_;
    mutable std::unique_ptr<CissController> controller_;
};

} // namespace sim
