// The firmware state that disks, tape drives, enclosure processors, ATA
// drives and NVMe drives keep between runs (a SATA disk's is its drive's:
// see sat_disk.cpp).
#include "firmware_download.h"
#include "sim/ata_device.h"
#include "sim/enclosure_processor.h"
#include "sim/nvme_drive.h"
#include "sim/scsi_disk.h"
#include "sim/tape_drive.h"

namespace sim {
namespace scsi {

void LogicalUnit::saveFirmware(const FirmwareDownload& firmware, DeviceState& state) const {
    std::lock_guard<std::mutex> guard(mutex_);
    state.revision = identity_.revision;
    state.download = firmware.kept();
}

void LogicalUnit::restoreFirmware(FirmwareDownload& firmware, const DeviceState& state) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (state.revision) {
        identity_.revision = *state.revision;
    }
    if (state.download) {
        firmware.restore(*state.download);
    }
}

} // namespace scsi

void ScsiDisk::saveState(DeviceState& state) const { saveFirmware(*firmware_, state); }

void ScsiDisk::restoreState(const DeviceState& state) { restoreFirmware(*firmware_, state); }

void TapeDrive::saveState(DeviceState& state) const { saveFirmware(*firmware_, state); }

void TapeDrive::restoreState(const DeviceState& state) { restoreFirmware(*firmware_, state); }

void EnclosureProcessor::saveState(DeviceState& state) const { saveFirmware(*firmware_, state); }

void EnclosureProcessor::restoreState(const DeviceState& state) { restoreFirmware(*firmware_, state); }

namespace ata {

void Device::saveState(DeviceState& state) const {
    std::lock_guard<std::mutex> guard(mutex_);
    state.revision = activating_ ? activating_->revision : identity_.firmware;
    state.download = firmware_->kept();
}

void Device::restoreState(const DeviceState& state) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (state.revision) {
        identity_.firmware = *state.revision;
        activating_.reset();
    }
    if (state.download) {
        firmware_->restore(*state.download);
    }
}

} // namespace ata

void NvmeDrive::saveState(DeviceState& state) const {
    std::lock_guard<std::mutex> guard(mutex_);
    state.revision = identity_.firmware;
    state.slotRevision = slotFirmware_;
}

void NvmeDrive::restoreState(const DeviceState& state) {
    std::lock_guard<std::mutex> guard(mutex_);
    download_.clear();
    if (state.revision) {
        identity_.firmware = *state.revision;
    }
    if (state.slotRevision) {
        slotFirmware_ = *state.slotRevision;
    }
}

} // namespace sim
