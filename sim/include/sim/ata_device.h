// A drive's ATA command set (ATA/ACS): IDENTIFY DEVICE, DOWNLOAD MICROCODE,
// READ LOG EXT and READ NATIVE MAX ADDRESS EXT, the registers a command leaves, and the firmware the drive
// keeps. The same device answers behind ATA pass-through and behind a SCSI
// to ATA translation.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/sanitize.h"
#include "sim/scsi_disk.h"
#include "sim/target.h"

namespace sim {

class FirmwareDownload;

namespace ata {

// The registers of a command as the host writes them (48-bit form).
struct Input {
    uint16_t features = 0;
    uint16_t count = 0;
    uint64_t lba = 0;  // 48 bits
    uint8_t device = 0;
    uint8_t command = 0;
};

// The registers the device leaves, and the data it sends.
struct Output {
    uint8_t error = 0;
    uint8_t status = 0;
    uint16_t count = 0;
    uint64_t lba = 0;
    uint8_t device = 0;
    std::vector<uint8_t> dataIn;
};

enum : uint8_t {
    kStatusError = 0x01,
    kStatusReady = 0x40,
    kStatusSeekComplete = 0x10,
    kErrorAbort = 0x04,
};

struct Identity {
    std::string model;     // 40 characters at most
    std::string serial;    // 20
    std::string firmware;  // 8
    uint64_t sectors = 1u << 21;
    uint64_t worldWideName = 0;  // NAA 5; 0 when the drive has none
    bool solidState = false;
    // How long the drive takes, on the clock, to run microcode a download
    // activated (0: at once); IDENTIFY DEVICE reports the old revision until then.
    uint32_t activationMilliseconds = 0;
    // SANITIZE: the methods the drive offers (1 overwrite, 2 block erase, 3
    // crypto scramble; IDENTIFY DEVICE word 59), whether it keeps the
    // maker's sanitize log 0xD0 that lists them, and where a sanitize
    // stands as SANITIZE STATUS EXT reports it.
    std::vector<uint8_t> sanitizeActions{};
    bool sanitizeLog = false;
    SanitizeState sanitizeState{};
    // The solid-state drive's wear log 0xB6 (one page, listed in the log
    // directory): the SAS wear page's record at the same offsets.
    std::optional<scsi::WearLog> wearLog{};
};

// The nominal media rotation rate IDENTIFY DEVICE word 217 reports: 1 for
// a solid-state drive, else the revolutions a minute.
uint16_t nominalRotationRate(const Identity& identity);

class Device {
public:
    Device(Identity identity, std::vector<FirmwareImage> images);
    ~Device();

    Output execute(const Input& in, const std::vector<uint8_t>& dataOut);
    Identity identity() const;
    // The 512 bytes IDENTIFY DEVICE answers now.
    std::vector<uint8_t> identifyData() const;
    // A hard reset or power cycle: the drive comes back running the microcode
    // being activated, or a deferred one.
    void reset();

private:
    // The microcode being activated, once its activation time has passed.
    bool activationDue() const;
    void settleActivation();
    void activate(const FirmwareImage& image);

    Output identifyDevice() const;
    Output readLogExt(const Input& in) const;
    Output sanitizeStatus(const Input& in);
    std::vector<uint8_t> logPages(uint8_t address) const;
    Output downloadMicrocode(const Input& in, const std::vector<uint8_t>& dataOut);

    mutable std::mutex mutex_;
    Identity identity_;
    std::unique_ptr<FirmwareDownload> firmware_;
    std::optional<FirmwareImage> activating_;
    uint64_t activeAt_ = 0;  // the clock's milliseconds
};

} // namespace ata

// A device that takes ATA commands (for IOCTL_ATA_PASS_THROUGH_DIRECT).
class AtaTarget {
public:
    virtual ~AtaTarget() = default;
    virtual ata::Output executeAta(const ata::Input& in, const std::vector<uint8_t>& dataOut) = 0;
};

// A plain ATA disk on an ATA or AHCI port.
class AtaDisk : public Target, public AtaTarget {
public:
    AtaDisk(std::string name, ata::Identity identity, std::vector<FirmwareImage> images)
        : Target(std::move(name)), device_(std::move(identity), std::move(images)) {}

    ata::Output executeAta(const ata::Input& in, const std::vector<uint8_t>& dataOut) override {
        return device_.execute(in, dataOut);
    }
    ata::Identity identity() const { return device_.identity(); }
    void reset() { device_.reset(); }

private:
    ata::Device device_;
};

} // namespace sim
