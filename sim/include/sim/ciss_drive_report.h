// What a RAID controller's IDENTIFY PHYSICAL DRIVE (0x15) reply says about a
// drive beyond its inquiry data and capacity, and the drive's word in the
// controller's SENSE DRIVE ERASE PROGRESS (0xE5) reply.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct CissDriveReport {
    // The block length at bytes 2-3, when not the drive's own (0: the
    // controller does not know the disk).
    std::optional<uint16_t> blockLength;
    // The interface / protocol code (byte 120); by default 1 for a SATA
    // drive, 2 for a SAS drive and the device type for the other kinds.
    std::optional<uint8_t> interfaceCode;
    bool solidState = false;     // the word at 116 is 1 and bit 5 of byte 1222 set
    uint32_t shingledFlags = 0;  // byte 1932: bit 11 host aware, 12 host managed, 13 drive managed
    // Where the controller keeps its reserved information sectors on the
    // drive: start block (bytes 130-137) and block count (138-141).
    uint64_t risStart = 0;
    uint32_t risBlocks = 0;
    // The controller's sanitize view of the drive: byte 1866 (bit 0
    // overwrite, 1 block erase, 2 crypto scramble, 4 unrestricted, 5 vendor
    // page, 7 not valid) and the estimated times at 1940, 1942 and 1944.
    uint8_t sanitizeFlags = 0;
    uint16_t sanitizeTimes[3] = {};
    // The erase-state word (bits 0-2 state, 3-4 method, 5-7 pattern, 8-14
    // percent); a controller with any such word reports the words of all
    // its drives.
    std::optional<uint16_t> eraseState;

    // The drive's state and identity in IDENTIFY PHYSICAL DRIVE.
    bool stamped = false;           // byte 101: the controller has stamped the drive
    uint8_t lastFailureReason = 0;  // byte 102: why the drive last failed (0x37 a predictive spare activation)
    uint8_t stateFlags = 0x01;      // byte 103: bits 0-1 the drive's state (neither set: failed)
    uint8_t conditionFlags = 0;     // byte 104: bits 0-3 the drive's predictive-failure conditions
    bool ncqCapable = false;        // byte 107 bit 6 (a SATA drive's native command queuing)
    bool ncqEnabled = false;        // byte 107 bit 7
    // Bytes 116-119: revolutions a minute; by default the drive's medium
    // rotation rate (1 a non-rotating medium, which also sets solid state).
    std::optional<uint32_t> rotationalSpeed;
    uint8_t supportCode = 0;               // byte 1221: 0 the drive may be used in an external array
    // Bytes 1222-1223: bit 4 erase in progress, 6 member of an unsupported
    // configuration, 9 SSD wear-out trip, 10 wear information valid, 14
    // rapid parity initialization capable, 15 takes immediate flashes (bit 5
    // follows `solidState`).
    uint16_t extendedFlags = 0;
    std::string minimumFirmware;           // bytes 1764-1771, blank-padded
    uint8_t writeBufferModes = 0;          // byte 1932 bits 2-5: WRITE BUFFER modes 0Dh, 0Eh, 07h, 05h
    std::array<uint8_t, 16> uniqueId{};    // bytes 2015-2030
    // The controller ends IDENTIFY PHYSICAL DRIVE with CHECK CONDITION for
    // this drive and still moves its reply.
    bool identifyFails = false;

    // The drive's health and security as the identify reply reports them.
    uint8_t temperature = 0;           // byte 1792, degrees Celsius (0xFF: not known)
    uint8_t temperatureThreshold = 0;  // byte 1793
    uint8_t maximumTemperature = 0;    // byte 1794: the highest the drive has reached
    uint16_t powerOnHours = 0;         // bytes 1858-1859
    uint16_t ssdUsage = 0;             // bytes 1860-1861 bits 0-14: hundredths of a percent of the endurance
    bool wearLogFull = false;          // bytes 1860-1861 bit 15
    uint8_t driveAuthentication = 0;   // byte 1862: 0x80 passed, 0 and 1 failure results
    uint8_t carrierAuthentication = 0; // byte 1863: 0 no authenticating carrier, 1 passed, 2 no communication
    uint8_t carrierApplicationVersion = 0;  // byte 1864
    uint8_t carrierBootloaderVersion = 0;   // byte 1865
    // Byte 1867: bit 2 bad key, 4 key save pending, 5 key-encrypting key
    // not decrypted, 6 not found, 7 not retrieved from the key manager.
    uint8_t keyFlags = 0;
    std::string keyName;              // bytes 1868-1931, NUL-padded
    bool encrypted = false;           // byte 1932 bit 1
    bool maskedFromHba = false;       // byte 1932 bit 7: holds the controller's reserved information
    bool reportedToHost = false;      // byte 1932 bit 8
    bool reportedToHostExtended = false;  // byte 1932 bit 14
    bool volatileKeys = false;        // bytes 1938-1939 bit 3
    bool volatileKeysBackedUp = false;  // bytes 1938-1939 bit 4
    // SENSE MNP STATISTICS (0xA0) by counter name (`kMnpCounters`): without
    // them the reply is all zeros; with them a counter not given holds all
    // ones, which says that the drive does not report it.
    std::optional<std::map<std::string, uint64_t>> mnpCounters;
};

// The counters of a SENSE MNP STATISTICS reply: their names in a
// description, where they lie (little-endian) and their widths in bytes.
struct CissMnpCounter {
    const char* name;
    uint16_t offset;
    uint8_t width;
};
inline constexpr CissMnpCounter kMnpCounters[] = {
    {"serviceMinutes", 68, 4},         {"sectorsRead", 72, 8},
    {"hardReadErrors", 80, 4},         {"retryRecoveredReadErrors", 84, 4},
    {"eccRecoveredReadErrors", 88, 8}, {"sectorsWritten", 96, 8},
    {"hardWriteErrors", 104, 4},       {"retryRecoveredWriteErrors", 108, 4},
    {"seekCount", 112, 8},             {"seekErrors", 120, 8},
    {"drqTimeOuts", 150, 2},           {"otherTimeOuts", 152, 2},
    {"spinUpErrors", 156, 2},          {"failedReadRecovers", 158, 2},
    {"failedWriteRecovers", 160, 2},   {"formatErrors", 162, 2},
    {"notReadyErrors", 166, 4},        {"scsiBusFaults", 178, 4},
    {"hotPlugCount", 182, 4},          {"mediaFailures", 198, 2},
    {"hardwareErrors", 200, 2},        {"abortedCommands", 202, 2},
    {"badTargetErrors", 206, 2},       {"predictiveFailures", 208, 4},
};

// The largest value a counter of the width holds: all ones.
inline constexpr uint64_t mnpAllOnes(uint8_t width) {
    return width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
}

// Writes the report's health and security fields into an identify reply.
void putDriveHealth(const CissDriveReport& report, std::vector<uint8_t>& identify);
// The 512-byte SENSE MNP STATISTICS reply of the drive.
std::vector<uint8_t> mnpStatisticsReply(const CissDriveReport& report);

}  // namespace sim
