#include "ciss_from_description.h"

#include "enclosure_from_description.h"
#include "sim/adapter_drivers.h"
#include "sim/sat_disk.h"
#include "sim/spc_device.h"
#include "sim/tape_drive.h"

namespace sim {
namespace {

using Kind = CissDriveDescription::Kind;

// The report's device type of a described physical device, and the unit
// that answers for it.
std::pair<CissDeviceType, std::shared_ptr<scsi::LogicalUnit>> physicalDevice(const CissDriveDescription& drive) {
    const scsi::Identity& id = drive.disk.identity;
    switch (drive.kind) {
    case Kind::ScsiDisk:
        return {CissDeviceType::SasDrive, std::make_shared<ScsiDisk>(drive.name, drive.disk)};
    case Kind::SataDisk:
        return {CissDeviceType::SataDrive, std::make_shared<SatDisk>(drive.name, drive.disk, *drive.ata)};
    case Kind::Tape:
        return {CissDeviceType::SasDrive, std::make_shared<TapeDrive>(drive.name, id, drive.disk.images)};
    case Kind::Expander:
        return {CissDeviceType::Expander, std::make_shared<SpcDevice>(drive.name, scsi::kEnclosureServices, id)};
    case Kind::Enclosure:
        return {CissDeviceType::EnclosureProcessor, enclosure(drive.name, drive.disk, drive.enclosure, drive.restart)};
    case Kind::ExternalController:
        return {CissDeviceType::ExternalController,
                std::make_shared<SpcDevice>(drive.name, scsi::kStorageArrayController, id, drive.disk.designators,
                                            drive.disk.raw)};
    case Kind::Other:
        break;
    }
    return {static_cast<CissDeviceType>(drive.deviceType),
            std::make_shared<SpcDevice>(drive.name, scsi::kUnknownDeviceType, id)};
}

} // namespace

void attachCiss(const std::shared_ptr<Adapter>& adapter, const CissDescription& d) {
    auto controller = std::make_shared<CissController>(adapter->name(), d.settings);
    for (const CissDriveDescription& drive : d.physical) {
        auto [type, device] = physicalDevice(drive);
        CissPhysicalOptions options;
        options.tape = drive.kind == Kind::Tape;
        options.unit = drive.unit;
        options.notForRaid = drive.notForRaid;
        options.placement = drive.placement;
        options.report = drive.report;
        options.specialInquiry = drive.specialInquiry;
        options.restartNumber = drive.restartNumber;
        controller->addPhysical(drive.number, type, std::move(device), options);
    }
    for (const CissLogicalDriveDescription& drive : d.logical) {
        // A logical drive shown as a disk answers plain SCSI at its address
        // on the adapter as the same unit, its identification page listing
        // what Windows lists.
        ScsiDiskSettings disk = drive.target.disk;
        disk.designators = drive.target.windows.identifiers;
        auto unit = std::make_shared<ScsiDisk>(drive.target.name, std::move(disk));
        if (drive.shown) {
            adapter->attach(drive.target.address, unit);
        }
        controller->addLogical(drive.number, drive.identifier, std::move(unit), drive.external, drive.boxIndex);
        controller->setMembers(drive.number, drive.members);
        controller->setLayout(drive.number, drive.layout);
    }
    attachDriver(adapter, controller);
}

} // namespace sim
