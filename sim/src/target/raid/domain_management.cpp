#include "sim/domain_management.h"

#include "sim/sat_disk.h"
#include "sim/spc_device.h"

namespace sim {
namespace {

// The report type a unit of the domain goes by, and whether it is a tape.
std::optional<std::pair<CissDeviceType, bool>> deviceKind(const scsi::LogicalUnit& unit) {
    switch (unit.deviceType()) {
    case scsi::kDirectAccess:
        return std::pair{dynamic_cast<const SatDisk*>(&unit) != nullptr ? CissDeviceType::SataDrive
                                                                        : CissDeviceType::SasDrive,
                         false};
    case scsi::kSequentialAccess:
        return std::pair{CissDeviceType::SasDrive, true};
    case scsi::kEnclosureServices:
        return std::pair{CissDeviceType::EnclosureProcessor, false};
    default:
        return std::nullopt;
    }
}

// An expander the controller reports under a device number, as the
// controller's identify reply shows it: no inquiry data, its SAS address
// as its world-wide name.
std::shared_ptr<scsi::LogicalUnit> expanderUnit(const SasExpander& expander) {
    return std::make_shared<SpcDevice>(expander.name(), scsi::kEnclosureServices,
                                       scsi::Identity{"", "", "", "", expander.address()});
}

} // namespace

std::optional<uint16_t> domainDeviceNumber(uint64_t address) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(address >> (8 * (7 - i))); };
    if ((byte(3) & 0x3F) != 0 || (byte(7) & 0x3F) == 0) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(((byte(7) & 0x3F) - 1) * 256 + byte(6));
}

DomainManagement::DomainManagement(std::string name, std::optional<CissControllerSettings> settings,
                                   DomainDriveReports reports)
    : name_(std::move(name)), settings_(std::move(settings)), reports_(std::move(reports)) {}

const CissController* DomainManagement::controller(const SasDomain& domain) const {
    if (!settings_) {
        return nullptr;
    }
    std::call_once(made_, [&] {
        controller_ = std::make_unique<CissController>(name_, *settings_);
        for (const auto& [address, target] : domain.targets()) {
            if (const auto* expander = dynamic_cast<const SasExpander*>(target.get())) {
                if (const std::optional<uint16_t> number = expander->deviceNumber()) {
                    controller_->addPhysical(*number, CissDeviceType::Expander, expanderUnit(*expander));
                }
                continue;
            }
            const auto unit = std::dynamic_pointer_cast<scsi::LogicalUnit>(target);
            const std::optional<uint16_t> number = domainDeviceNumber(address);
            if (!unit || !number) {
                continue;
            }
            if (const auto kind = deviceKind(*unit)) {
                CissPhysicalOptions options;
                options.tape = kind->second;
                if (const auto report = reports_.find(address); report != reports_.end()) {
                    options.report = report->second;
                }
                controller_->addPhysical(*number, kind->first, unit, options);
            }
        }
    });
    return controller_.get();
}

} // namespace sim
