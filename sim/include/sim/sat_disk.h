// A SATA drive as a SCSI disk: the SCSI commands of the frame's disk, the
// ATA information page and the rotation rate of IDENTIFY DEVICE, WRITE
// BUFFER translated into DOWNLOAD MICROCODE, and ATA PASS-THROUGH(16)
// carrying ATA commands to the drive's ATA command set. With CK_COND set, or when the ATA command fails, the registers come
// back in the sense data: the ATA Status Return descriptor, or the fixed
// format's information and command-specific fields.
#pragma once

#include <string>

#include "sim/ata_device.h"
#include "sim/scsi_disk.h"

namespace sim {

class SatDisk : public ScsiDisk, public AtaTarget {
public:
    // INQUIRY reports the vendor "ATA", the model's first 16 characters as
    // the product and the firmware's last 4 as the revision.
    SatDisk(std::string name, ScsiDiskSettings scsi, ata::Identity identity);

    ata::Output executeAta(const ata::Input& in, const std::vector<uint8_t>& dataOut) override {
        return ata_.execute(in, dataOut);
    }
    ata::Identity ataIdentity() const { return ata_.identity(); }

    // The ATA information page (0x89) beside the disk's own pages.
    std::optional<std::vector<uint8_t>> vpdPage(uint8_t code) const override;

    // The drive behind the translation keeps the firmware.
    void saveState(DeviceState& state) const override;
    void restoreState(const DeviceState& state) override;

protected:
    std::span<const scsi::CommandRow> commands() const override;
    std::vector<uint8_t> vpdPageCodes() const override;
    // A reset reaches the drive behind the translation: it comes back
    // running microcode a download activated or deferred.
    void onReset() override;

private:
    struct Handlers;
    ata::Device ata_;
};

} // namespace sim
