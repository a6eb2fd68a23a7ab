// Field readers the storage section's parts share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/storage_description.h"
#include "walker.h"

namespace sim::description {

// Hexadecimal text of at most `digits` digits ("1000", "5000C5001234ABCD").
uint64_t readHex(const Value& v, size_t digits);
std::string readText(const Value& v, size_t maxLength);
// An NAA name as VPD page 0x83 gives it: 16 digits whose first is an NAA
// type SPC defines.
uint64_t readNaa(const Value& v);
// 32 hexadecimal digits, two a byte.
std::array<uint8_t, 16> readHexBytes16(const Value& v);
// Bytes as hexadecimal text, two digits a byte, at most `largest` bytes.
std::vector<uint8_t> readHexBytes(const Value& v, size_t largest);
// Exactly N integers 0..65535 (a revision's major, minor, build, release).
template <size_t N>
std::array<uint16_t, N> readNumbers(const Value& v) {
    std::array<uint16_t, N> numbers{};
    size_t count = 0;
    v.array([&](const Value& n) {
        if (count == N) {
            n.fail("more than " + std::to_string(N) + " numbers");
        }
        numbers[count++] = n.integer<uint16_t>();
    });
    if (count != N) {
        v.fail("needs " + std::to_string(N) + " numbers");
    }
    return numbers;
}
scsi::Identity readIdentity(const Value& v);
// `vendor` and `device` (required), `subsystemVendor`, `subsystem`.
PciIdentity readPci(const Value& v);
// An adapter's or IDE controller's "node": what the configuration manager shows.
NodeDescription readNode(const Value& v);
// The storage section's "ideControllers", and an adapter's "ide" naming one.
std::vector<IdeControllerDescription> readIdeControllers(const Value& v);
IdeChannelDescription readIdeChannel(const Value& v, const std::vector<IdeControllerDescription>& controllers);
const IdeControllerDescription* findIdeController(const std::vector<IdeControllerDescription>& controllers,
                                                  const std::string& name);
// Device object names are unique across the machine, however they are spelt.
class ObjectNames {
public:
    std::vector<std::string> read(const Value& v);
    // Whether a name read so far leads to the object `name` does.
    bool has(const std::string& name) const;

private:
    std::set<std::string> seen_;
};

// A target's "path", "target" and "lun" on its adapter.
ScsiAddress readAddress(const Value& v);
// A SCSI disk's identity, capacity, sense format, firmware images and raw replies.
void readDiskSettings(Object& o, ScsiDiskSettings& disk);
// A SCSI disk's "downloadPage", "extendedInquiry" and "downloadModePage"
// (download_fields.cpp).
void readDownloadFields(Object& o, ScsiDiskSettings& disk);
// The download fields of the maker's page 0xD0 (a SCSI disk's VPD page, an
// ATA drive's log page): "pageLength", "bufferKiB", "nonDisruptive",
// "tfwdl", "ffwdl", "fastModes".
DownloadCapabilities readDownloadPage(const Value& v);
// A SCSI disk's "rawReplies" (raw_replies.cpp).
scsi::RawReplies readRawReplies(const Value& v);
// An ATA drive's "rawReplies" (raw_replies.cpp).
void readAtaRawReplies(const Value& v, ata::Identity& id);
// A RAID controller's "rawReplies": its management reads by opcode and its
// report-LUNs replies (raw_replies.cpp).
void readControllerRawReplies(const Value& v, CissControllerSettings& s);
// A CSMI port's "rawReplies": its probe replies (raw_replies.cpp).
CsmiRawReplies readCsmiRawReplies(const Value& v);
// An expander's "rawReplies": its SMP response frames (raw_replies.cpp).
SmpRawReplies readSmpRawReplies(const Value& v);
// An NVMe drive's "rawReplies" (raw_replies.cpp).
void readNvmeRawReplies(const Value& v, NvmeIdentity& id);
// A disk target's Windows side (layout, bus type, identifiers); read after
// its kind, identity and objects.
void readWindowsDisk(Object& o, TargetDescription& target);
// Identifiers VPD page 0x83 lists after a unit's own (disk_layout.cpp).
std::vector<DiskIdentifier> readIdentifiers(const Value& v);

scsi::SenseFormat readSenseFormat(const Value& v);
FirmwareImage readImage(const Value& v);
// The bytes of the file a value names, relative to the description.
std::vector<uint8_t> readFileBytes(const Value& v);
// The images a device accepts by download ("firmwareImages"), when given.
void readFirmwareImages(Object& o, std::vector<FirmwareImage>& images);
// An enclosure processor's "ses": its element types, descriptor texts and
// component versions (ses_contents.cpp).
ses::Enclosure readEnclosureContents(const Value& v);
// An ATA drive's identity.
ata::Identity readAtaIdentity(const Value& v);
// Its "microcode", "downloadPage", "gplLogDirectory" and "smartLogDirectory"
// (ata_logs.cpp).
void readAtaLogFields(Object& o, ata::Identity& id);
// A solid-state drive's wear record ("wearLog" of an ATA drive, "wear" of a
// SCSI disk's "logPages", which also gives its page's length).
scsi::WearLog readWearLog(const Value& v, bool scsiPage);
// What a controller's identify and other management replies carry:
// "firmware", "pendingFirmware", "slot", "identifySize", "raidFeaturePage".
void readManagementFields(Object& o, CissControllerSettings& s);
// Its "featurePages" and "information" (identify fields and expansion
// abilities of the controller information read).
void readInformationReadFields(Object& o, CissControllerSettings& s);
// Its "identifyDetails" (identify details, controller mode fields, MNP delay
// and backup power record).
void readIdentifyDetailsFields(Object& o, CissControllerSettings& s);
// Its "settings" (controller parameters, subsystem information, surface
// status and the identify bits that qualify them).
void readSettingsRepliesFields(Object& o, CissControllerSettings& s);
// Its "flags" (feature-flag and encryption identify bits, the encryption,
// power, I2C and MCTP replies).
void readFlagRepliesFields(Object& o, CissControllerSettings& s);
// Its "cache" (the configuration status and cache RAM information of
// SENSE CONTROLLER CACHE CONFIGURATION STATUS, the SSD caching identify bytes).
void readCacheRepliesFields(Object& o, CissControllerSettings& s);
// Its "sensors" and "claimedSensorCount" (sensors.cpp).
void readSensorFields(Object& o, CissControllerSettings& s);
// An adapter's "ciss" key; a logical drive's device objects are the
// machine's like every other.
// Device numbers 0..16383 of a controller's drive map.
std::vector<uint16_t> readDriveNumbers(const Value& v);
// A logical drive's "members" and "configuration" (logical_drive_fields.cpp).
void readLogicalDriveFields(Object& o, CissLogicalDriveDescription& drive);
// The progress, encryption, surface status and erase fields of a logical
// drive's "configuration" (logical_drive_progress_fields.cpp).
void readLogicalDriveProgress(Object& l, CissLogicalDriveLayout& layout);

// A physical drive's "report" (drive_report.cpp): the identify fields its
// controller reports of it, over what the drive itself gives.
void readDriveReport(const Value& v, CissDriveReport& report);
// Its "sanitize" (drive_sanitize.cpp): the controller's sanitize flags and
// times of the drive and its erase-state word.
void readDriveSanitize(const Value& v, CissDriveReport& report);
// Its health and security fields and its MNP counters (drive_health_report.cpp).
void readDriveHealth(Object& o, CissDriveReport& report);
// A physical device's place and paths, and the controller's boxes.
CissPlacement readPlacement(const Value& v);
std::vector<CissBox> readBoxes(const Value& v);
void readCiss(Object& adapter, ObjectNames& names, std::optional<CissDescription>& out);
// The addresses the adapter's logical drives take on it.
std::set<ScsiAddress> logicalDriveAddresses(const std::optional<CissDescription>& ciss);

// An adapter's "csmi", "sis", "nvme" and "devices" keys.
void readMiniport(Object& adapter, const std::string& adapterName, MiniportDescription& out);

} // namespace sim::description
