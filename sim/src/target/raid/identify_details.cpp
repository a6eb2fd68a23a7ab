// The identify details of the controller and the fields of three reads that
// go with them.
//
// Identify: the logical-drive count at 154 when byte 0 reads 255; flag bytes
// 30, 114 and the word at 234 (configuration status); revisions at 36 (CPU),
// 40 (hardware letter) and 111 (CPLD); drives per port at 53; byte 113 (0
// allows zero-memory RAID); family flags at 120-121; the inactive image's
// revision at 129; the recovery ROM byte at 133 (its active image bit
// switched by each accepted ROM toggle); the memory size at 143 and
// the largest safe full stripe at 192, both in units of 2048; the
// deferred-update script version at 148; drives per array at 158; the
// firmware build at 190; stripe sizes at 228, 230 and 232; the boot mode at
// 237; the extended data's length at 240 (present by bit 20 of the word at
// 184), its compile stamp at 244, the word at 268 (bit 1 of byte 271:
// immediate flashes), the option ROM revision and build at 276 and 280, the
// word at 286 (byte 287: bit 0 large deferred-update scripts, bit 1 direct
// flashes), the PCIe generation and width at 290 and 291, the part number at
// 293 and the tag at 325; the minimum strip sizes at 385 and 387; the two
// physical-drive maps at 54 and 70, or, beyond 128 physical drives, after the
// record at the places the words at 162 and 164 give.
//
// SENSE CONTROLLER PARAMETERS: the configured mode at byte 123 and the
// large-write bypass threshold at 224. SENSE MNP STATUS: the delay at 4.
// SENSE CONTROLLER CACHE CONFIGURATION STATUS: the backup power record at
// 232-247.
#include "sim/ciss_controller.h"

#include "../../scsi/bytes.h"

namespace sim {
namespace {

constexpr size_t kCapabilityWord = 184;
constexpr size_t kExtendedLength = 240;
constexpr uint32_t kExtendedValid = 1u << 20;
constexpr uint32_t kImmediateFlash = 1u << 25;  // word at 268: bit 1 of byte 271
constexpr uint32_t kLargeScripts = 1u << 8;     // word at 286: bit 0 of byte 287
constexpr uint32_t kDirectFlash = 1u << 9;      // bit 1 of byte 287

constexpr size_t kLegacyDrives = 128;
constexpr size_t kGrownMaps = 640;  // where the maps of larger controllers begin

void putDriveMap(std::vector<uint8_t>& reply, size_t offset, size_t size, const std::vector<uint16_t>& drives) {
    if (offset + size > reply.size()) {
        return;
    }
    for (const uint16_t drive : drives) {
        if (drive / 8u < size) {
            reply[offset + drive / 8u] |= static_cast<uint8_t>(1u << (drive % 8u));
        }
    }
}

} // namespace

void CissController::putIdentifyDetails(std::vector<uint8_t>& identify) const {
    const CissControllerSettings::IdentifyDetails& d = settings_.identifyDetails;
    if (logical_.size() >= 0xFF) {
        scsi::putLittleEndianIfRoom(identify, 154, logical_.size(), 2);
    }
    scsi::setLittleEndianBits(identify, kCapabilityWord, d.featureBits);
    if (d.extendedLength) {
        scsi::setLittleEndianBits(identify, kCapabilityWord, kExtendedValid);
        scsi::putLittleEndianIfRoom(identify, kExtendedLength, *d.extendedLength, 4);
    }
    scsi::setLittleEndianBits(identify, 268, d.extendedFeatureBits);
    scsi::setLittleEndianBits(identify, 286, d.moreFeatureBits);
    const uint32_t flashBits = d.immediateFlash ? kImmediateFlash : 0u;
    const uint32_t moreFlashBits = (d.directFlash ? kDirectFlash : 0u) | (d.largeScripts ? kLargeScripts : 0u);
    if (flashBits != 0 || moreFlashBits != 0) {
        scsi::setLittleEndianBits(identify, kCapabilityWord, kExtendedValid);
        scsi::setLittleEndianBits(identify, 268, flashBits);
        scsi::setLittleEndianBits(identify, 286, moreFlashBits);
    }
    scsi::putLittleEndianIfRoom(identify, 30, d.configurationFlags, 1);
    scsi::putLittleEndianIfRoom(identify, 36, d.cpuRevision, 1);
    scsi::putLittleEndianIfRoom(identify, 40, d.hardwareRevision, 1);
    scsi::putLittleEndianIfRoom(identify, 53, d.drivesPerPort, 1);
    scsi::putLittleEndianIfRoom(identify, 111, d.cpldRevision, 1);
    scsi::putLittleEndianIfRoom(identify, 113, d.zeroMemoryRaidBlock, 1);
    scsi::putLittleEndianIfRoom(identify, 114, d.raidConfigurationFlags, 1);
    scsi::putLittleEndianIfRoom(identify, 120, d.familyFlags, 2);
    scsi::putAsciiIfGiven(identify, 129, d.inactiveFirmware, 4);
    scsi::putLittleEndianIfRoom(identify, 133, d.recoveryRom ^ (firmware_.activeRomToggled() ? 1 : 0), 1);
    scsi::putLittleEndianIfRoom(identify, 143, d.memorySize, 2);
    scsi::putAsciiIfGiven(identify, 148, d.ddffVersion, 4);
    scsi::putLittleEndianIfRoom(identify, 158, d.maxDrivesPerArray, 2);
    scsi::putLittleEndianIfRoom(identify, 190, d.firmwareBuild, 2);
    scsi::putLittleEndianIfRoom(identify, 192, d.maxSafeFullStripe, 4);
    scsi::putLittleEndianIfRoom(identify, 228, d.raid01StripeSize, 2);
    scsi::putLittleEndianIfRoom(identify, 230, d.raid45StripeSize, 2);
    scsi::putLittleEndianIfRoom(identify, 232, d.raid6StripeSize, 2);
    scsi::putLittleEndianIfRoom(identify, 234, d.zmrConfigurationFlags, 2);
    scsi::putLittleEndianIfRoom(identify, 237, d.bootMode, 1);
    scsi::putAsciiIfGiven(identify, 244, d.compileStamp, 24);
    scsi::putAsciiIfGiven(identify, 276, d.optionRomRevision, 4);
    scsi::putLittleEndianIfRoom(identify, 280, d.optionRomBuild, 2);
    scsi::putLittleEndianIfRoom(identify, 290, d.pcieGeneration, 1);
    scsi::putLittleEndianIfRoom(identify, 291, d.pcieWidth, 1);
    scsi::putAsciiIfGiven(identify, 293, d.partNumber, 32);
    scsi::putAsciiIfGiven(identify, 325, d.firmwareTag, 32);
    scsi::putLittleEndianIfRoom(identify, 385, d.minRaid01StripSize, 2);
    scsi::putLittleEndianIfRoom(identify, 387, d.minParityStripSize, 2);
    const std::vector<uint16_t> firstMap = d.firstDriveMap.empty() ? raidDisks() : d.firstDriveMap;
    if (settings_.maxPhysicalDrives <= kLegacyDrives) {
        putDriveMap(identify, 54, 16, firstMap);
        putDriveMap(identify, 70, 16, d.secondDriveMap);
        putDriveMap(identify, 86, 16, d.thirdDriveMap);
    } else {
        const size_t size = (settings_.maxPhysicalDrives + 7u) / 8u;
        scsi::putLittleEndianIfRoom(identify, 162, kGrownMaps, 2);
        scsi::putLittleEndianIfRoom(identify, 164, kGrownMaps + size, 2);
        scsi::putLittleEndianIfRoom(identify, 166, kGrownMaps + 2 * size, 2);
        putDriveMap(identify, kGrownMaps, size, firstMap);
        putDriveMap(identify, kGrownMaps + size, size, d.secondDriveMap);
        putDriveMap(identify, kGrownMaps + 2 * size, size, d.thirdDriveMap);
    }
}

void CissController::putIdentifyDetailsReply(uint8_t opcode, std::vector<uint8_t>& reply) const {
    const CissControllerSettings::IdentifyDetails& d = settings_.identifyDetails;
    switch (opcode) {
    case 0x64:
        scsi::putLittleEndianIfRoom(reply, 123, d.configuredMode, 1);
        scsi::putLittleEndianIfRoom(reply, 224, d.bypassThreshold, 4);
        break;
    case 0x72:
        scsi::putLittleEndianIfRoom(reply, 4, d.mnpDelay, 2);
        break;
    case 0xC1:
        scsi::putLittleEndianIfRoom(reply, 232, d.backupPowerStatus, 1);
        scsi::putLittleEndianIfRoom(reply, 233, d.backupCount, 2);
        scsi::putLittleEndianIfRoom(reply, 235, d.lastBackupTime, 4);
        scsi::putLittleEndianIfRoom(reply, 239, d.lastRestoreTime, 4);
        scsi::putLittleEndianIfRoom(reply, 243, d.greenBackupMajor, 1);
        scsi::putLittleEndianIfRoom(reply, 244, d.greenBackupMinor, 1);
        scsi::putLittleEndianIfRoom(reply, 245, d.backupHardwareErrors, 2);
        scsi::putLittleEndianIfRoom(reply, 247, d.greenBackupPreservation, 1);
        break;
    default:
        break;
    }
}

} // namespace sim
