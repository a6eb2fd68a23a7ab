#include "ciss_from_description.h"

#include "sim/adapter_drivers.h"
#include "sim/sat_disk.h"

namespace sim {

void attachCiss(const std::shared_ptr<Adapter>& adapter, const CissDescription& d) {
    auto controller = std::make_shared<CissController>(adapter->name(), d.settings);
    for (const CissDriveDescription& drive : d.physical) {
        if (drive.ata) {
            controller->addPhysical(drive.number, CissDeviceType::SataDrive,
                                    std::make_shared<SatDisk>(drive.name, drive.disk, *drive.ata));
        } else {
            controller->addPhysical(drive.number, CissDeviceType::SasDrive,
                                    std::make_shared<ScsiDisk>(drive.name, drive.disk));
        }
    }
    for (const CissLogicalDriveDescription& drive : d.logical) {
        controller->addLogical(drive.number, drive.identifier, std::make_shared<ScsiDisk>(drive.name, drive.disk));
    }
    attachDriver(adapter, controller);
}

} // namespace sim
