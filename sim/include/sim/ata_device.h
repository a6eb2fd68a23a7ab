// A drive's ATA command set (ATA/ACS): IDENTIFY DEVICE, DOWNLOAD MICROCODE,
// READ LOG EXT, SMART READ LOG, READ NATIVE MAX ADDRESS EXT and DEVICE RESET, the registers a command leaves,
// and the firmware the drive keeps. The same device answers behind ATA pass-through and behind a SCSI
// to ATA translation.
#pragma once

#include <cstdint>
#include <map>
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
    kStatusDataRequest = 0x08,
    kErrorAbort = 0x04,
};

// A log directory as the drive reports it: the version in word 0, then the
// page count of each log in the word of its address.
struct LogDirectory {
    uint16_t version = 1;
    std::map<uint8_t, uint16_t> entries;  // address (1..255) -> pages
};

// DOWNLOAD MICROCODE as the drive reports it: in IDENTIFY DEVICE (words 83
// and 86 bit 0: supported; words 119 and 120 bit 4: with offsets) and in the
// download-microcode quadword of the IDENTIFY DEVICE data log's page 3
// (bit 63 valid, bits 34, 33 and 32: offsets deferred, immediate, offsets
// immediate).
struct MicrocodeReport {
    bool supported = true;
    bool offsets = true;
    bool valid = true;
    bool offsetsDeferred = true;
    bool immediate = true;
    bool offsetsImmediate = true;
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
    // The download fields of log 0xD0's page 0; with them the drive keeps
    // that log also without `sanitizeLog`.
    std::optional<DownloadCapabilities> downloadPage{};
    // The solid-state drive's wear log 0xB6 (one page, listed in the log
    // directory): the SAS wear page's record at the same offsets.
    std::optional<scsi::WearLog> wearLog{};
    MicrocodeReport microcode{};
    // The general purpose (READ LOG EXT) and SMART (SMART READ LOG) log
    // directories. Absent, each lists the logs the drive keeps; given, it
    // replaces that list, and a log it lists is read at its page count
    // (pages the drive keeps nothing for read as zeros). A log the
    // directory does not list cannot be read by that command.
    std::optional<LogDirectory> gplDirectory{};
    std::optional<LogDirectory> smartDirectory{};
    // IDENTIFY DEVICE data given as bytes (a sector at most), reported as
    // given wherever the drive reports that data, in place of what it builds.
    std::optional<std::vector<uint8_t>> rawIdentify{};
    // Logs given as bytes by log address (01h to FFh), kept in place of the
    // drive's own log of that address: padded with zeros to whole pages and
    // listed, at those pages, in the directories the drive builds.
    std::map<uint8_t, std::vector<uint8_t>> rawLogs{};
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
    // The 512 bytes IDENTIFY DEVICE answers now (the bytes given, when given).
    std::vector<uint8_t> identifyData() const;
    // Gives the drive this IDENTIFY DEVICE data as bytes from now on (none:
    // the data it builds).
    void setRawIdentify(std::optional<std::vector<uint8_t>> bytes);
    // A hard reset or power cycle: the drive comes back running the microcode
    // being activated, or a deferred one.
    void reset();
    // The firmware it runs (microcode being activated counts as running: by
    // the next run its time has passed) and its download store.
    void saveState(DeviceState& state) const;
    void restoreState(const DeviceState& state);

private:
    void resetLocked();
    // The microcode being activated, once its activation time has passed.
    bool activationDue() const;
    void settleActivation();
    void activate(const FirmwareImage& image);

    Output identifyDevice() const;
    Output readLogExt(const Input& in) const;
    Output smartReadLog(const Input& in) const;
    Output sanitizeStatus(const Input& in);
    // The pages of a log as the drive keeps them, empty for one it does not.
    std::vector<uint8_t> logPages(uint8_t address) const;
    // The directory a command reads (its own, or one of the logs kept) and
    // a log it lists, at the page count it lists.
    LogDirectory directory(const std::optional<LogDirectory>& described) const;
    std::vector<uint8_t> listedLog(const std::optional<LogDirectory>& described, uint8_t address) const;
    std::vector<uint8_t> supportedCapabilitiesPage() const;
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
class AtaDisk : public Target, public AtaTarget, public KeepsState {
public:
    AtaDisk(std::string name, ata::Identity identity, std::vector<FirmwareImage> images)
        : Target(std::move(name)), device_(std::move(identity), std::move(images)) {}

    ata::Output executeAta(const ata::Input& in, const std::vector<uint8_t>& dataOut) override {
        return device_.execute(in, dataOut);
    }
    ata::Identity identity() const { return device_.identity(); }
    void setRawIdentify(std::optional<std::vector<uint8_t>> bytes) { device_.setRawIdentify(std::move(bytes)); }
    void reset() { device_.reset(); }
    void saveState(DeviceState& state) const override { device_.saveState(state); }
    void restoreState(const DeviceState& state) override { device_.restoreState(state); }

private:
    ata::Device device_;
};

} // namespace sim
