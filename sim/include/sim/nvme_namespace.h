// A namespace of a simulated NVMe drive as its Windows driver shows it: a
// SCSI disk whose identity commands and firmware download the driver
// translates into the drive's admin commands, after the public SCSI-to-NVMe
// translation rules. Standard INQUIRY and the VPD pages 0x00, 0x80, 0x83 and
// 0x86 come from the drive's IDENTIFY data and the namespace's EUI-64;
// WRITE BUFFER mode 0x0E becomes FIRMWARE IMAGE DOWNLOAD and mode 0x0F
// FIRMWARE COMMIT (replace and activate), so the drive then runs the new
// firmware. Reads, capacity, MODE SENSE and LOG SENSE answer as a disk's.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/nvme_drive.h"
#include "sim/scsi_disk.h"

namespace sim {

class NvmeNamespace : public ScsiDisk {
public:
    // `settings.identity` is replaced by the translated identity.
    NvmeNamespace(std::string name, std::shared_ptr<NvmeDrive> drive, uint64_t eui64, ScsiDiskSettings settings);

    // What standard INQUIRY and the serial number page report of a namespace
    // of a drive with that identity: vendor "NVMe", the model's first 16
    // characters, the last four characters of the firmware revision that are
    // not blanks, and the EUI-64 as 16 hexadecimal digits in groups of four
    // joined by "_" and ended by ".".
    static scsi::Identity translatedIdentity(const NvmeIdentity& drive, uint64_t eui64);

    std::optional<std::vector<uint8_t>> vpdPage(uint8_t code) const override;

protected:
    std::span<const scsi::CommandRow> commands() const override;
    std::vector<uint8_t> vpdPageCodes() const override;

private:
    struct Handlers;  // the translated command rows
    const std::shared_ptr<NvmeDrive> drive_;
    const uint64_t eui64_;
};

} // namespace sim
