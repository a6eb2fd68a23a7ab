// The controller's settings, serial numbers, ports and temperatures, filled
// into the zero-filled replies of their reads, and the identify bits that
// qualify them.
//
// Identify: bit 11 (alternate surface-analysis delay) and bit 14 (drive
// write cache not reported) of the word at 184; bits 5 (RAID 1 write
// buffering), 6 (configurable) and 15 (predictive spare rebuild) of the
// extended word at 268, valid with bit 20 of the word at 184.
//
// SENSE CONTROLLER PARAMETERS (0x64): byte 5 policy bits (2 inconsistency
// repair, 3 degraded-performance optimization, 4 surface-analysis
// inconsistency events, 6 RAID 1 write buffering, 7 request coalescing off),
// the queue depth at 6, elevator sort disabled at 10, rebuild and expand
// priorities at 14 and 15, the POST prompt time-out at 120, drive bits at
// 125 (0 write cache, 6 fail drives with SMART errors, 7 predictive spare
// rebuild), the boot volumes at 156 and 172, the valid length of the reply
// at 188, bit 2 of byte 196 (manual rebuild), the word at 200 (bit 5 right
// PHYs, bit 14 driver notification), the latency scheduler at 204, each
// port's pending mode at 207 + its connection number and the data- and
// instruction-cache error handling at 256 and 257.
//
// SENSE SUBSYSTEM INFORMATION (0x66): the host serial number at 4 (32
// characters), the port's world-wide name at 36, the controller serial
// number at 44 (32) and the cache module's at 76 (32), the port counts at
// 492 and 493, each port's 2-character name 12 bytes apart from 504
// (internal) and 600 (external), its 32-byte record from 708 and 964 and
// its long name (8) from 1584 and 1648, the managed-cable records (40
// bytes) from 1260, the temperatures at 1220 to 1222, the
// HBA firmware and option ROM revisions at 1224 and 1240 (16 each), the
// power draw at 1580, the driver version at 1712 (32) and the reply's size
// at 704.
//
// SENSE SURFACE STATUS (0x70): the delay at 100, the most and the current
// parallel surface scans at 1446 and 1447.
//
// SENSE CONTROLLER CACHE CONFIGURATION STATUS (0xC1): byte 256, 1 when the
// controller carries a supercapacitor.
#include <algorithm>
#include <utility>

#include "sim/ciss_controller.h"

#include "../../scsi/bytes.h"

namespace sim {
namespace {

constexpr uint8_t kSenseControllerParameters = 0x64;
constexpr uint8_t kSenseSubsystemInformation = 0x66;
constexpr uint8_t kSenseSurfaceStatus = 0x70;
constexpr uint8_t kSenseCacheConfigStatus = 0xC1;

constexpr size_t kCapabilityWord = 184;
constexpr size_t kExtendedFeatureWord = 268;
constexpr uint32_t kAlternateSurfaceDelay = 1u << 11;
constexpr uint32_t kDriveWriteCacheNotReported = 1u << 14;
constexpr uint32_t kExtendedValid = 1u << 20;

constexpr size_t kPortsPerKind = 8;
constexpr size_t kPortRecordSize = 32;
constexpr size_t kPortNameStride = 12;
constexpr size_t kLongNameSize = 8;
constexpr size_t kPendingModes = 207;
constexpr size_t kManagedCables = 1260;
constexpr size_t kManagedCableSize = 40;
constexpr size_t kManagedCableCount = 8;
constexpr size_t kSubsystemSizeField = 704;

// Where one kind of port lies in SENSE SUBSYSTEM INFORMATION.
struct PortFields {
    size_t count;
    size_t names;
    size_t records;
    size_t longNames;
};
constexpr PortFields kInternalPortFields{492, 504, 708, 1584};
constexpr PortFields kExternalPortFields{493, 600, 964, 1648};

// A port's connection number: as described, else its place among all ports.
uint8_t connectionOf(const CissPort& port, size_t place) {
    return port.connection.value_or(static_cast<uint8_t>(place));
}

uint8_t bit(bool value, unsigned position) {
    return value ? static_cast<uint8_t>(1u << position) : 0;
}

void putParameters(const CissControllerSettings::SettingsReplies& s, std::vector<uint8_t>& reply) {
    reply[5] = bit(s.inconsistencyRepair, 2) | bit(s.degradedPerformance, 3) | bit(s.inconsistencyEvents, 4) |
               bit(s.raid1WriteBuffering, 6) | bit(!s.requestCoalescing, 7);
    scsi::putLittleEndian(reply, 6, s.queueDepth, 2);
    reply[10] = s.elevatorSortDisabled ? 1 : 0;
    reply[14] = s.rebuildPriority;
    reply[15] = s.expandPriority;
    reply[120] = s.postPromptTimeout;
    reply[125] = bit(s.driveWriteCache, 0) | bit(s.failSmartDrives, 6) | bit(s.predictiveSpareRebuild, 7);
    std::copy(s.primaryBootVolume.begin(), s.primaryBootVolume.end(), reply.begin() + 156);
    std::copy(s.secondaryBootVolume.begin(), s.secondaryBootVolume.end(), reply.begin() + 172);
    scsi::putLittleEndian(reply, 188, reply.size(), 4);
    reply[196] = bit(s.manualRebuild, 2);
    scsi::putLittleEndian(reply, 200, (s.rightPhys ? 1u << 5 : 0) | (s.notifyDriver ? 1u << 14 : 0), 4);
    scsi::putLittleEndian(reply, 204, s.latencyScheduler, 2);
    reply[256] = s.dataCacheErrorHandling;
    reply[257] = s.instructionCacheErrorHandling;
}

// The pending mode of each port that has a record, by its connection number.
void putPendingModes(const CissControllerSettings::SettingsReplies& s, std::vector<uint8_t>& reply) {
    const std::pair<const std::vector<CissPort>*, size_t> kinds[] = {{&s.internalPorts, 0},
                                                                     {&s.externalPorts, s.internalPorts.size()}};
    for (const auto& [ports, firstPlace] : kinds) {
        for (size_t i = 0; i < std::min(ports->size(), kPortsPerKind); ++i) {
            const CissPort& port = (*ports)[i];
            reply[kPendingModes + connectionOf(port, firstPlace + i)] = port.pendingMode.value_or(port.mode);
        }
    }
}

void putPorts(const std::vector<CissPort>& ports, const PortFields& at, size_t firstPlace,
              std::vector<uint8_t>& reply) {
    reply[at.count] = static_cast<uint8_t>(std::min<size_t>(ports.size(), 0xFF));
    for (size_t i = 0; i < std::min(ports.size(), kPortsPerKind); ++i) {
        const CissPort& port = ports[i];
        const size_t record = at.records + kPortRecordSize * i;
        scsi::putAsciiIfGiven(reply, at.names + kPortNameStride * i, port.name, 2);
        scsi::putAsciiIfGiven(reply, at.longNames + kLongNameSize * i, port.longName, kLongNameSize);
        scsi::putBigEndian(reply, record, port.sasAddress, 8);
        reply[record + 8] = connectionOf(port, firstPlace + i);
        reply[record + 9] = port.mode;
        reply[record + 10] = port.supportedModes;
        reply[record + 11] = port.rateLimit;
    }
}

void putManagedCables(const std::vector<CissManagedCable>& cables, std::vector<uint8_t>& reply) {
    for (size_t k = 0; k < std::min(cables.size(), kManagedCableCount); ++k) {
        const CissManagedCable& cable = cables[k];
        const size_t at = kManagedCables + kManagedCableSize * k;
        const uint32_t flags = (cable.connected ? 1u << 0 : 0) | (cable.foreign ? 1u << 2 : 0) |
                               (cable.linkFaults ? 1u << 3 : 0) | (cable.firmwareError ? 1u << 16 : 0) |
                               (cable.firmwareDisabled ? 1u << 17 : 0);
        scsi::putLittleEndian(reply, at, flags, 4);
        scsi::putAsciiIfGiven(reply, at + 4, cable.partNumber, 16);
        scsi::putAsciiIfGiven(reply, at + 20, cable.revision, 2);
        scsi::putAsciiIfGiven(reply, at + 22, cable.serial, 16);
        scsi::putLittleEndian(reply, at + 38, cable.length, 2);
    }
}

void putSubsystemInformation(const CissControllerSettings& settings, std::vector<uint8_t>& reply) {
    const CissControllerSettings::SettingsReplies& s = settings.settingsReplies;
    if (s.subsystemInformationSize > reply.size()) {
        reply.resize(std::min<size_t>(s.subsystemInformationSize, 0xFFFF), 0);
    }
    scsi::putLittleEndian(reply, kSubsystemSizeField, s.subsystemInformationSize, 4);
    scsi::putAsciiIfGiven(reply, 4, s.hostSerial, 32);
    scsi::putBigEndian(reply, 36, s.worldWideName, 8);
    scsi::putAsciiIfGiven(reply, 44, settings.serial, 32);
    scsi::putAsciiIfGiven(reply, 76, s.cacheSerial, 32);
    putPorts(s.internalPorts, kInternalPortFields, 0, reply);
    putPorts(s.externalPorts, kExternalPortFields, s.internalPorts.size(), reply);
    putManagedCables(s.managedCables, reply);
    reply[1220] = s.controllerTemperature;
    reply[1221] = s.cacheTemperature;
    reply[1222] = s.supercapTemperature;
    scsi::putAsciiIfGiven(reply, 1224, s.hbaFirmware, 16);
    scsi::putAsciiIfGiven(reply, 1240, s.hbaOptionRom, 16);
    scsi::putLittleEndian(reply, 1580, s.powerMilliwatts, 4);
    scsi::putAsciiIfGiven(reply, 1712, s.driverVersion, 32);
}

void putSurfaceStatus(const CissControllerSettings::SettingsReplies& s, std::vector<uint8_t>& reply) {
    scsi::putLittleEndian(reply, 100, s.surfaceDelay, 2);
    if (s.parallelSurfaceScans) {
        reply[1446] = s.parallelSurfaceScans->maximum;
        reply[1447] = s.parallelSurfaceScans->current;
    }
}

} // namespace

void CissController::putSettingsIdentify(std::vector<uint8_t>& identify) const {
    const CissControllerSettings::SettingsReplies& s = settings_.settingsReplies;
    scsi::setLittleEndianBits(identify, kCapabilityWord,
            (s.alternateSurfaceDelay ? kAlternateSurfaceDelay : 0) |
                (s.driveWriteCacheNotReported ? kDriveWriteCacheNotReported : 0));
    const uint32_t extended = (s.raid1WriteBufferingSupported ? 1u << 5 : 0) |
                              (s.raid1WriteBufferingConfigurable ? 1u << 6 : 0) |
                              (s.predictiveSpareRebuildSupported ? 1u << 15 : 0);
    if (extended != 0 && kExtendedFeatureWord + 4 <= identify.size()) {
        scsi::setLittleEndianBits(identify, kCapabilityWord, kExtendedValid);
        scsi::setLittleEndianBits(identify, kExtendedFeatureWord, extended);
    }
}

void CissController::putSettingsReply(uint8_t opcode, std::vector<uint8_t>& reply) const {
    switch (opcode) {
    case kSenseControllerParameters:
        putPendingModes(settings_.settingsReplies, reply);
        putParameters(settings_.settingsReplies, reply);
        break;
    case kSenseSubsystemInformation:
        putSubsystemInformation(settings_, reply);
        break;
    case kSenseSurfaceStatus:
        putSurfaceStatus(settings_.settingsReplies, reply);
        break;
    case kSenseCacheConfigStatus:
        if (reply.size() > 256) {
            reply[256] = settings_.settingsReplies.supercapacitor ? 1 : 0;
        }
        break;
    default:
        break;
    }
}

} // namespace sim
