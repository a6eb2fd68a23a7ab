// A simulated NVMe drive's admin command set, as its miniport driver passes
// commands through: IDENTIFY (controller data structure), GET LOG PAGE
// (SMART / health information), FIRMWARE IMAGE DOWNLOAD and FIRMWARE
// COMMIT. Other commands complete with INVALID COMMAND OPCODE.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/scsi_disk.h"
#include "sim/target.h"

namespace sim {

struct NvmeIdentity {
    uint16_t vendor = 0;           // PCI vendor id
    uint16_t subsystemVendor = 0;  // PCI subsystem vendor id
    std::string serial;            // 20 characters at most
    std::string model;             // 40
    std::string firmware;          // 8
    uint32_t ieeeOui = 0;          // 24 bits
    // Identify Controller data given as bytes (4096 at most), answered as
    // given in place of the data the drive builds.
    std::optional<std::vector<uint8_t>> rawIdentify{};
};

struct NvmeHealth {
    uint8_t criticalWarning = 0;
    uint16_t temperatureKelvin = 310;
    uint8_t availableSpare = 100;  // percent
    uint8_t spareThreshold = 10;
    uint8_t percentageUsed = 0;
    uint64_t powerOnHours = 0;
    uint64_t powerCycles = 0;
    uint64_t unsafeShutdowns = 0;
    uint64_t mediaErrors = 0;
};

class NvmeDrive : public Target, public KeepsState {
public:
    // Admin command opcodes (dword 0 bits 7 to 0).
    enum Opcode : uint8_t {
        kGetLogPage = 0x02,
        kIdentify = 0x06,
        kFirmwareCommit = 0x10,
        kFirmwareImageDownload = 0x11,
    };
    // FIRMWARE COMMIT actions (dword 10 bits 5 to 3): put the downloaded
    // image into the slot; do so and run the slot's image at once.
    enum CommitAction : uint32_t {
        kReplace = 0,
        kReplaceAndActivate = 3,
    };

    // Status Field values (status code type in bits 10 to 8, status code in 7 to 0).
    enum Status : uint16_t {
        kSuccess = 0x000,
        kInvalidOpcode = 0x001,
        kInvalidField = 0x002,
        kInvalidFirmwareSlot = 0x106,
        kInvalidFirmwareImage = 0x107,
        kInvalidLogPage = 0x109,
        kOverlappingRange = 0x114,
    };

    struct Completion {
        uint32_t dword0 = 0;
        uint16_t status = kSuccess;  // the Status Field, without the phase tag
        std::vector<uint8_t> data;   // data to the host, whole
    };

    // `images`: the firmware images the drive accepts, each known by its
    // length and CRC-32, with the firmware revision it reports once active.
    NvmeDrive(std::string name, NvmeIdentity identity, NvmeHealth health, std::vector<FirmwareImage> images = {});

    // One admin command (its 16 dwords) with the data the host sends.
    Completion admin(const std::array<uint32_t, 16>& command, const std::vector<uint8_t>& dataOut = {});

    // The drive's identity, with the firmware revision it runs.
    NvmeIdentity identity() const;
    // Gives the drive this Identify Controller data as bytes from now on.
    void setRawIdentify(std::vector<uint8_t> bytes);

    // The revision it runs and the one its slot holds (a partial download
    // does not last).
    void saveState(DeviceState& state) const override;
    void restoreState(const DeviceState& state) override;

private:
    Completion identify(const std::array<uint32_t, 16>& command) const;
    Completion getLogPage(const std::array<uint32_t, 16>& command) const;
    Completion downloadFirmware(const std::array<uint32_t, 16>& command, const std::vector<uint8_t>& data);
    Completion commitFirmware(const std::array<uint32_t, 16>& command);

    mutable std::mutex mutex_;
    NvmeIdentity identity_;
    const NvmeHealth health_;
    const std::vector<FirmwareImage> images_;
    // What FIRMWARE IMAGE DOWNLOAD has assembled since the last commit, and
    // the revision of the image the slot holds.
    std::vector<uint8_t> download_;
    std::string slotFirmware_;
};

} // namespace sim
