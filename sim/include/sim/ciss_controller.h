// A RAID controller as its CISS driver shows it. Every device the controller
// reaches has an 8-byte device address: all zero is the controller itself,
// physical devices carry their device number in bytes 6 and 7 (a unit other
// than a device's first its unit in bits 5-0 of byte 3, an external array
// controller also the number's low byte in byte 0), logical drives their
// number in bytes 0 and 1 with 0x40 in byte 3 (and 1 in byte 4 for a logical
// device of an external array, its enclosure box in byte 2). The controller
// answers REPORT PHYSICAL LUNS (0xC3) and REPORT LOGICAL LUNS (0xC2) in
// their 24-byte-entry forms and its management (BMIC) commands in read
// (0x26) and write (0x27) command blocks; anything addressed elsewhere goes
// to the device at that address.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/ciss_background_activity.h"
#include "sim/ciss_drive_report.h"
#include "sim/ciss_firmware_collection.h"
#include "sim/ciss_flash_store.h"
#include "sim/ciss_placement.h"
#include "sim/ciss_special_inquiry.h"
#include "sim/deferred_update_engine.h"
#include "sim/scsi_logical_unit.h"
#include "sim/target.h"

namespace sim {

using CissAddress = std::array<uint8_t, 8>;

// One connector port of the controller. SENSE SUBSYSTEM INFORMATION (0x66)
// holds its 32-byte record (SAS address at 0, most significant byte first;
// connection number 8, mode 9, mode support bitmap 10, phy rate limit code
// 11), its 2-character name and its 8-character long name; SENSE
// CONTROLLER PARAMETERS (0x64) its pending mode at 207 + connection number.
// A port given by its mode alone has everything else zero.
struct CissPort {
    CissPort(uint8_t mode = 0) : mode(mode) {}  // implicit: a port given by its mode
    uint8_t mode;  // 0 RAID, 1 HBA, 2 mixed, 255 none, or another code
    std::string name;
    std::string longName;
    uint64_t sasAddress = 0;
    std::optional<uint8_t> connection;   // default: its place among all ports, internal first
    uint8_t supportedModes = 0;
    uint8_t rateLimit = 0;
    std::optional<uint8_t> pendingMode;  // default: the mode
};

// A managed cable's 40-byte record of SENSE SUBSYSTEM INFORMATION: flags at
// 0 (bit 0 connected, 2 not the maker's cable, 3 link faults, 16 cable
// firmware communication error, 17 cable firmware disabled), part number
// (16 characters) at 4, revision (2) at 20, serial number (16) at 22 and
// the length at 38.
struct CissManagedCable {
    bool connected = false;
    bool foreign = false;
    bool linkFaults = false;
    bool firmwareError = false;
    bool firmwareDisabled = false;
    std::string partNumber;
    std::string revision;
    std::string serial;
    uint16_t length = 0;
};

// The report-LUNs replies given as bytes, each answered as given (its list
// length too) in place of the one the controller builds, cut to the
// allocation length.
struct CissRawReports {
    std::optional<std::vector<uint8_t>> physical;  // REPORT PHYSICAL LUNS (0xC3)
    std::optional<std::vector<uint8_t>> logical;   // REPORT LOGICAL LUNS (0xC2)
};

struct CissControllerSettings {
    std::string firmware = "1.00";  // running firmware revision, 4 characters
    std::string pendingFirmware;    // a flashed revision waiting for a reset
    uint8_t slot = 0xFF;            // 0xFF: no slot
    std::string serial;
    uint8_t bus = 0, device = 0, function = 0;
    std::optional<uint16_t> segment;  // PCI segment, when the driver reports one
    // The driver as the "BRLCSMI" probes report it.
    std::string driverName;
    std::string driverDescription;
    std::array<uint16_t, 4> driverRevision{};  // major, minor, build, release
    // 1 good, 2 failed (with `failureCode`), 3 offline, 4 powered off.
    uint32_t status = 1;
    uint16_t failureCode = 0;
    // Firmware that claims a list length of its own in both report headers,
    // whatever the entries that follow.
    std::optional<uint32_t> claimedListLength;
    // The logical and physical drives the controller supports. Beyond 32
    // logical or 128 physical drives its logical-drive replies grow, and
    // beyond 128 physical drives they carry full drive maps after the
    // record, placed by the record's offset fields; so do the bus-parameter
    // and maintenance reads, and beyond 32 logical drives the surface-status
    // and cache-configuration reads carry their per-logical-drive entries.
    uint16_t maxLogicalDrives = 64;
    uint16_t maxPhysicalDrives = 256;
    // The boxes SENSE BUS PARAMETERS reports, each for its selector; IDENTIFY
    // CONTROLLER counts them (none when none is described: every selector
    // then answers every drive and no box present).
    std::vector<CissBox> boxes;
    // Firmware that counts this many boxes at IDENTIFY CONTROLLER byte 160,
    // whatever boxes it describes.
    std::optional<uint8_t> boxCount;
    // Firmware whose bus-parameter replies report this size of themselves
    // (at byte 412) and are that long, within what a 16-bit transfer length
    // carries and never shorter than their record and maps.
    std::optional<uint32_t> busParametersSize;
    // Firmware that writes this value into every drive-map and array offset
    // field of its replies, wherever the maps really are.
    std::optional<uint16_t> mapOffset;
    // The NVRAMs the controller reaches by I2C id.
    std::vector<CissNvram> nvrams;
    // What the boot-strap area holds at first: these bytes from
    // `bootStrapOffset` on, zeros elsewhere.
    uint16_t bootStrapOffset = 0;
    std::vector<uint8_t> bootStrap;
    // Firmware whose identify reply reports this size of itself (at byte
    // 196) and is that long, within what a 16-bit transfer length carries.
    std::optional<uint32_t> identifySize;
    // RAID capabilities of the identify reply: bit 0 of the word at 184
    // (no parity RAID) and bit 1 of byte 123 (triple mirror).
    bool noParityRaid = false;
    bool tripleMirror = false;
    // A controller mode (identify byte 292, marked valid by bit 20 of the
    // word at 184); absent, the reply carries none.
    std::optional<uint8_t> controllerMode;
    // The RAID feature page (page 2, subpage 1) of SENSE FEATURE PAGES,
    // after a page of another code; absent, the reply holds no page.
    struct RaidFeaturePage {
        bool raid5 = false;         // data byte 4, bit 3, with parity RAID: data byte 1, bit 4
        bool tripleMirror = false;  // data byte 5, bit 2
    };
    std::optional<RaidFeaturePage> raidFeaturePage;
    // Further pages of SENSE FEATURE PAGES, answered in this order after the
    // RAID page (a page that does not fit is cut at the reply's end, its
    // length field kept); any of them makes the identify data offer the read.
    struct FeaturePage {
        uint8_t page = 0;
        uint8_t subpage = 0;
        std::vector<uint8_t> data;
    };
    std::vector<FeaturePage> featurePages;
    // What the controller information read itself takes from the identify
    // data, and the expansion abilities of SENSE EXPANSION ABILITY (0x59).
    struct InformationRead {
        bool pmsRunning = false;  // identify word 102, bit 10
        bool zmrMode = false;     // identify word 268, bit 8 (extended data)
        std::string vendorId;     // identify 200, 8 characters
        std::string productId;    // identify 208, 16 characters
        std::string familyId;     // identify 389, 32 characters
        // Announced by bit 22 of the identify word at 184; absent, the
        // read answers zeros.
        struct ExpansionAbility {
            bool volumeExpansion = false;          // byte 0, bit 0
            bool stripeMigration = false;          // bit 1
            bool raidMigration = false;            // bit 2
            bool volumeExtension = false;          // bit 3
            bool powerlessTransformation = false;  // bit 5
            uint32_t transformationCacheSize = 0;  // bytes 4-7
        };
        std::optional<ExpansionAbility> expansion;
    };
    InformationRead information;
    // The controller's settings, serial numbers, ports and temperatures as
    // SENSE CONTROLLER PARAMETERS (0x64), SENSE SUBSYSTEM INFORMATION (0x66)
    // and SENSE SURFACE STATUS (0x70) report them, and the identify bits
    // that qualify them.
    struct SettingsReplies {
        // Identify: bits 11 and 14 of the word at 184; bits 5, 6 and 15 of
        // the extended word at 268 (marked valid by bit 20 of the word at 184).
        bool alternateSurfaceDelay = false;
        bool driveWriteCacheNotReported = false;
        bool raid1WriteBufferingSupported = false;
        bool raid1WriteBufferingConfigurable = false;
        bool predictiveSpareRebuildSupported = false;
        // SENSE CONTROLLER PARAMETERS.
        bool inconsistencyRepair = false;    // byte 5, bit 2
        bool degradedPerformance = false;    // byte 5, bit 3
        bool inconsistencyEvents = false;    // byte 5, bit 4
        bool raid1WriteBuffering = false;    // byte 5, bit 6
        bool requestCoalescing = true;       // byte 5, bit 7 set when off
        uint16_t queueDepth = 0;             // bytes 6-7
        bool elevatorSortDisabled = false;   // byte 10
        uint8_t rebuildPriority = 0;         // byte 14
        uint8_t expandPriority = 0;          // byte 15
        uint8_t postPromptTimeout = 0;       // byte 120
        bool driveWriteCache = false;        // byte 125, bit 0
        bool failSmartDrives = false;        // byte 125, bit 6
        bool predictiveSpareRebuild = false; // byte 125, bit 7
        std::array<uint8_t, 16> primaryBootVolume{};    // bytes 156-171
        std::array<uint8_t, 16> secondaryBootVolume{};  // bytes 172-187
        bool manualRebuild = false;          // byte 196, bit 2
        bool rightPhys = false;              // word at 200, bit 5
        bool notifyDriver = false;           // word at 200, bit 14
        uint16_t latencyScheduler = 0;       // bytes 204-205
        uint8_t dataCacheErrorHandling = 0;         // byte 256
        uint8_t instructionCacheErrorHandling = 0;  // byte 257
        // SENSE SUBSYSTEM INFORMATION; the controller serial number is
        // `serial`, at byte 44.
        std::string hostSerial;        // bytes 4-35, blank-padded
        uint64_t worldWideName = 0;    // bytes 36-43, most significant first
        std::string cacheSerial;       // from byte 76
        // The ports: the counts at 492 and 493; the first eight of each
        // kind with their records at 708 and 964 (32 bytes apart), names
        // at 504 and 600 (12 apart) and long names at 1584 and 1648 (8
        // apart).
        std::vector<CissPort> internalPorts;
        std::vector<CissPort> externalPorts;
        // Managed-cable records from 1260, 40 bytes apart; the first eight.
        std::vector<CissManagedCable> managedCables;
        uint8_t controllerTemperature = 0;  // byte 1220
        uint8_t cacheTemperature = 0;       // byte 1221
        uint8_t supercapTemperature = 0;    // byte 1222
        std::string hbaFirmware;            // from byte 1224
        std::string hbaOptionRom;           // from byte 1240
        uint32_t powerMilliwatts = 0;       // bytes 1580-1583
        std::string driverVersion;          // from byte 1712
        // The size the reply reports of itself at 704, and its length
        // (at least the usual 2048 bytes).
        uint32_t subsystemInformationSize = 2048;
        // SENSE SURFACE STATUS: the delay at 100; parallel surface scans at
        // 1446 (the most) and 1447 (current), which make the reply valid
        // past them (the length at 1430) and carry its per-logical-drive
        // arrays after the record.
        uint16_t surfaceDelay = 0;
        struct ParallelSurfaceScans {
            uint8_t maximum = 0;
            uint8_t current = 0;
        };
        std::optional<ParallelSurfaceScans> parallelSurfaceScans;
        // SENSE CONTROLLER CACHE CONFIGURATION STATUS (0xC1): byte 256 is 1
        // when the controller carries a supercapacitor.
        bool supercapacitor = false;
    };
    SettingsReplies settingsReplies;
    // The identify details of the controller (limits, stripe sizes, family
    // flags, PCIe link, recovery ROM, firmware identity and configuration
    // status), the mode fields of SENSE CONTROLLER PARAMETERS (0x64), the
    // MNP delay of SENSE MNP STATUS (0x72) and the backup power of SENSE
    // CONTROLLER CACHE CONFIGURATION STATUS (0xC1). Texts are blank-padded;
    // an empty one leaves its field zero.
    struct IdentifyDetails {
        // The valid length of the extended data (the word at 240), marked
        // present by bit 20 of the word at 184; absent, 1024 and the mark
        // only when something else needs it.
        std::optional<uint32_t> extendedLength;
        uint32_t featureBits = 0;          // more bits of the word at 184
        uint32_t extendedFeatureBits = 0;  // more bits of the word at 268
        uint32_t moreFeatureBits = 0;      // the word at 286
        // How the controller takes flashes: bit 1 of byte 271 (immediate
        // flashes), bit 1 of byte 287 (direct flashes, offered only with
        // immediate ones) and bit 0 of byte 287 (the large deferred-update
        // scripts); any of them marks the extended data present.
        bool immediateFlash = false;
        bool directFlash = false;
        bool largeScripts = false;
        uint8_t configurationFlags = 0;    // byte 30
        uint8_t cpuRevision = 0;           // byte 36
        uint8_t hardwareRevision = 0;      // byte 40
        uint8_t drivesPerPort = 0;         // byte 53
        uint8_t cpldRevision = 0;          // byte 111
        uint8_t zeroMemoryRaidBlock = 0;   // byte 113
        uint8_t raidConfigurationFlags = 0;  // byte 114
        uint16_t familyFlags = 0;          // bytes 120-121
        std::string inactiveFirmware;      // 129, 4 characters
        uint8_t recoveryRom = 0;           // byte 133
        uint16_t memorySize = 0;           // 143-144, units of 2048
        std::string ddffVersion;           // 148, 4 characters
        uint16_t maxDrivesPerArray = 0;    // 158
        uint16_t firmwareBuild = 0;        // 190
        uint32_t maxSafeFullStripe = 0;    // 192, units of 2048
        uint16_t raid01StripeSize = 0;     // 228
        uint16_t raid45StripeSize = 0;     // 230
        uint16_t raid6StripeSize = 0;      // 232
        uint16_t zmrConfigurationFlags = 0;  // 234
        uint8_t bootMode = 0;              // byte 237
        std::string compileStamp;          // 244, 24 characters
        std::string optionRomRevision;     // 276, 4 characters
        uint16_t optionRomBuild = 0;       // 280
        uint8_t pcieGeneration = 0;        // byte 290
        uint8_t pcieWidth = 0;             // byte 291
        std::string partNumber;            // 293, 32 characters
        std::string firmwareTag;           // 325, 32 characters
        uint16_t minRaid01StripSize = 0;   // 385
        uint16_t minParityStripSize = 0;   // 387
        // The device numbers of the identify data's two physical-drive maps:
        // 16 bytes at 54 and 70 up to 128 physical drives, else one bit per
        // drive the controller supports at the places the words at 162 and
        // 164 give. An empty first map (identify map A) holds the
        // controller's SAS and SATA drives that are neither tapes nor
        // reported as not for RAID.
        std::vector<uint16_t> firstDriveMap;
        std::vector<uint16_t> secondDriveMap;
        // A third map (identify map B): 16 bytes at 86, else at the place the
        // word at 166 gives.
        std::vector<uint16_t> thirdDriveMap;
        // SENSE CONTROLLER PARAMETERS.
        uint8_t configuredMode = 0;        // byte 123: bit 3 HBA, bit 2 mixed
        uint32_t bypassThreshold = 0;      // 224
        // SENSE MNP STATUS.
        uint16_t mnpDelay = 0;             // 4
        // SENSE CONTROLLER CACHE CONFIGURATION STATUS.
        uint8_t backupPowerStatus = 0;     // byte 232
        uint16_t backupCount = 0;          // 233
        uint32_t lastBackupTime = 0;       // 235
        uint32_t lastRestoreTime = 0;      // 239
        uint8_t greenBackupMajor = 0;      // byte 243
        uint8_t greenBackupMinor = 0;      // byte 244
        uint16_t backupHardwareErrors = 0;  // 245
        uint8_t greenBackupPreservation = 0;  // byte 247: bit 0 enabled, bit 1 set
    };
    IdentifyDetails identifyDetails;
    // What the encryption, power, side-band and feature-flag reads report
    // (flag_replies.cpp).
    struct FlagReplies {
        // Identify bits, added to whatever else the reply carries: the bytes
        // whole, the words bit by bit; a bit of the extended words at 268 and
        // 286 also marks the extended data valid (bit 20 of the word at 184).
        uint8_t diagnosticByte41 = 0;   // bit 1 diagnostic mode
        uint8_t qvrByte117 = 0;
        uint8_t vodAceByte118 = 0;      // bits 2-5 VOD and ACE, 6-7 split mirror
        uint8_t domainByte119 = 0;      // bits 2-5 RAID 50 and 60, 6-7 dual domain
        uint8_t lunByte122 = 0;         // bits 2-5 move LUN and profiling, 6-7 online split mirror
        uint8_t nwayByte123 = 0;        // bit 0 n-way mirroring supported (bit 1: tripleMirror)
        uint8_t encryptionByte126 = 0;  // capabilities without feature pages
        uint8_t powerModeByte128 = 0;
        uint32_t featureWord184 = 0;
        uint32_t extendedWord268 = 0;
        uint32_t encryptionStatus282 = 0;
        uint32_t extendedWord286 = 0;   // bits 0-1 the encryption mode
        // SENSE ENCRYPTION (0x1E), by the sub-code in its selector.
        struct Encryption {
            uint32_t keyCacheFlags = 0;       // 1: word 0 (bit 0 supported, bits 1-2 retry fields valid)
            uint16_t keyCacheRetryAttempts = 0;  // 1: bytes 8-9
            uint16_t keyCacheRetryInterval = 0;  // 1: bytes 14-15
            uint32_t keyCacheOptions = 0;     // 1: word 16 (bit 1 persistent)
            std::string recoveryQuestion;     // 3: from byte 0, at most 512 characters
            uint16_t bootPassword = 0;        // 6: word 0
            std::array<uint8_t, 3> ikek{};    // 7: bytes 0-2
            uint32_t bootStatusValid = 0;     // 8: word 0
            uint8_t disabledReasons = 0;      // 8: byte 4
            uint32_t passwordStatusValid = 0; // 9: word 0
            std::array<uint32_t, 4> passwordCounters{};  // 9: words 4, 8, 12, 16
            uint8_t keyRetrieval = 0;         // 10: byte 0
            uint8_t keyConnection = 0;        // 10: byte 1
        };
        Encryption encryption;
        uint32_t boardPower = 0;           // GET TOTAL BOARD POWER (0xED), bytes 0-3
        // GET POWER MODE (0xEE, selector 1).
        uint32_t operationalPowerMode = 0;  // bytes 0-3
        uint32_t configuredPowerMode = 0;   // bytes 4-7
        uint32_t powerWarnings = 0;         // bytes 8-11
        bool survivalEnabled = false;       // byte 12, bit 1
        // 0x80 with selector 0x10000 (I2C) and 0x20000 (MCTP).
        uint8_t i2cAddress = 0;               // byte 0
        uint8_t i2cClock = 0;                 // byte 1: bits 0-2 speed, bit 3 stretching
        std::array<uint8_t, 4> mctp{};        // endpoint id, PCI bus, device, function
    };
    FlagReplies flagReplies;
    // The cache, battery and SSD caching of the controller (cache_replies.cpp):
    // SENSE CONTROLLER CACHE CONFIGURATION STATUS (0xC1) as information
    // type 0 reports it, its cache RAM information (type 3 in the selector's
    // upper half) and the identify bytes of SSD caching.
    struct CacheReplies {
        // Identify byte 124 (bit 0 supported, bits 1-4 cacheable RAID
        // levels, bit 7 enabled) and byte 125 (the version).
        uint8_t ssdCaching = 0;
        uint8_t ssdCachingVersion = 0;
        // Configuration status; sizes in units of 1 << sizeShift.
        uint16_t readCacheSize = 0;          // 4
        uint16_t writeCacheSize = 0;         // 6
        bool noBatteryWriteCache = false;    // byte 15, bit 1
        bool waitingForCacheRoom = false;    // byte 15, bit 2
        uint32_t status = 0;                 // 32: the cache status bits
        uint16_t disableReason = 0;          // 36
        uint16_t totalCacheSize = 0;         // 38
        uint16_t batteryPacks = 0;           // 40
        uint16_t goodBatteries = 0;          // 42, a bit per battery
        uint16_t parityReadErrors = 0;       // 44
        uint16_t parityWriteErrors = 0;      // 46
        uint16_t failedBatteries = 0;        // 208, a bit per battery
        bool cacheBoard = false;             // byte 210
        uint8_t sizeShift = 0;               // byte 217
        uint16_t nonBatteryBackedSize = 0;   // 218
        uint8_t autoRevision = 0;            // byte 221
        uint8_t currentReadPercent = 0;      // byte 224
        uint8_t currentWritePercent = 0;     // byte 225
        uint8_t defaultReadPercent = 0;      // byte 226
        uint8_t defaultWritePercent = 0;     // byte 227
        bool canWaitForCacheRoom = false;    // byte 230, bit 2
        bool canRecoverCacheModule = false;  // byte 230, bit 5
        bool dirtyCache = false;             // byte 250, bit 0
        uint8_t acceleratorUnavailable = 0;  // byte 8: not 0, the accelerator serves no logical drive
        // The cache module's memory as SENSE SUBSYSTEM INFORMATION (0x66)
        // reports it: data width at 1256, transfer rate at 1258.
        uint16_t memoryDataWidth = 0;
        uint16_t memoryTransferRate = 0;
        // Cache RAM information: the memory used (3) and available (7), and
        // the algorithm entries of 7 bytes from byte 11 (as many as fit),
        // which the information's length (bytes 0-1) counts unless the
        // firmware claims a length of its own.
        struct Algorithm {
            uint8_t type = 0;
            uint8_t bytesPerCacheLine = 0;
            uint16_t fixedHeaderSize = 0;
            uint8_t dataVolumesPerCacheVolume = 0;
            uint8_t maxCacheVolumeBits = 0;
            uint8_t maxDataVolumeBits = 0;
        };
        uint32_t cacheMemoryUsed = 0;
        uint32_t cacheMemoryAvailable = 0;
        std::vector<Algorithm> algorithms{};
        std::optional<uint16_t> claimedCacheRamLength{};
    };
    CacheReplies cacheReplies;
    // The temperature sensors of SENSE SENSOR INFO (0x78), and a record
    // count of the firmware's own to announce whatever records follow (the
    // reply carries at most 32 records).
    struct Sensor {
        uint32_t current = 0;
        uint8_t location = 0;
        uint16_t valid = 0;
        uint32_t maximum = 0;
    };
    std::vector<Sensor> sensors;
    std::optional<uint32_t> claimedSensorCount;
    // Management reads (0x26) given as bytes by opcode: answered as given,
    // whatever the selector and the device named, in place of the reply the
    // controller builds.
    std::map<uint8_t, std::vector<uint8_t>> rawReads;
    CissRawReports rawReports;
};

// The physical drives (by device number) a logical drive is made of.
struct CissLogicalDriveMembers {
    std::vector<uint16_t> data;
    std::vector<uint16_t> spares;
    std::vector<uint16_t> activeSpares;
    std::vector<uint16_t> failed;
    // The data drives of an original configuration the drive is being
    // transformed from: configuration byte 57 bit 1 announces it, SENSE
    // ORIGINAL LOGICAL DRIVE CONFIGURATION (0x55) answers it.
    std::optional<std::vector<uint16_t>> originalData;
};

// The status and geometry a logical drive's status and configuration
// replies report (all zero unless set).
struct CissLogicalDriveLayout {
    uint8_t status = 0;       // status code, 0 OK
    bool erasing = false;     // an erase is in progress
    uint8_t faultTolerance = 0;
    uint8_t parityDistributionMode = 0;
    uint16_t faultToleranceDrives = 0;
    uint64_t dataOffset = 0;  // in blocks
    uint64_t blocksPerDrive = 0;
    uint8_t raidLevel = 0;    // the configuration's RAID-level byte
    bool roamingSpares = false;    // configuration byte 26, bit 0
    bool acceleratedPath = false;  // configuration byte 26, bit 3
    // MIRROR DRIVE PAIR INFO (0x5D): entry i, at byte 2·i, for physical drive
    // i: its mirror partner's device number (RAID 1, 10) or the number of
    // its group (triple mirror, parity groups). At most 258 entries, so that
    // they end before the reply's size field at 516.
    std::vector<uint16_t> mirrorPairInfo;
    // Identity, geometry and SSD caching of the configuration reply.
    uint32_t signature = 0;              // 0-3
    std::optional<uint16_t> dataDrives;  // 10-11; a configured drive reports 1 unless set
    uint64_t usableBlocks = 0;           // 74-77, or 0xFFFFFFFF there and the 64-bit count at 16
    uint16_t blockSize = 0;              // 24-25, 0 meaning 512
    uint8_t parityGroups = 0;            // 29
    uint16_t cylinders = 0;              // 30-31
    uint8_t heads = 0;                   // 32
    uint8_t sectorsPerTrack = 0;         // 44
    uint16_t stripeSize = 0;             // 50-51
    bool stripeSizeLockUp = false;       // 57, bit 0
    uint32_t signatureOther = 0;         // 58-61: the other half of a split mirror
    uint8_t parityDistribution = 0;      // 71, bits 0-1
    uint8_t parityShift = 0;             // 72
    bool bootDisabled = false;           // 73, bit 0
    bool hidden = false;                 // 73, bit 1
    bool bigDrive = false;               // 87, bit 0
    bool splitMirrorBackup = false;      // 87, bit 1
    bool cacheVolume = false;            // 87, bit 2: an SSD cache volume
    uint8_t stripeExponent = 0;          // 88: the stripe is 2^(value + 9) bytes
    uint32_t backupTime = 0;             // 89-92, packed minute, hour, day, month, year
    bool driveMix = false;               // 131 = 1
    uint32_t validLength = 279;          // 264-267
    uint8_t cacheRole = 0;               // 268: bit 0 cache LUN, bit 1 primary LUN
    uint16_t cachePartner = 0;           // 271-272: the other LUN of the pair
    uint8_t cacheAlgorithm = 0;          // 273
    uint8_t cacheWritePolicy = 0;        // 274
    uint32_t cacheLineSize = 0;          // 275-278
    // SENSE CONTROLLER CACHE CONFIGURATION STATUS: the drive in the map of
    // drives the array accelerator does not serve, and its LUN's statistics
    // (unit 1, information type 1: state 3, dirty lines 4, dirty lines when
    // the flush started 108) and settings (type 0: requested write policy
    // 13, write policy status 14).
    bool acceleratorDisabled = false;
    uint8_t luCacheState = 0;
    uint32_t dirtyCacheLines = 0;
    uint32_t startingDirtyCacheLines = 0;
    uint8_t requestedWritePolicy = 0;
    uint8_t writePolicyStatus = 0;
    // IDENTIFY LOGICAL DRIVE's name at 30, zero-padded to 64 bytes; unset,
    // "LOGICAL DRIVE n".
    std::optional<std::string> name;
    // Progress and state of the status reply (0x12): the missing drives at
    // 5, the blocks left at 421 (0xFFFFFFFF there and the 64-bit count at
    // 988 for a count that needs more), the drives of a rebuild in the map
    // at 811 (or at the offset in 1006), the spare status at 498, media
    // exchange ready at 535, expansion failed at 537, the drive each active
    // spare replaced (spare i's byte at 843 + i, or its 16-bit entry at the
    // offset in 1012), the drive being rebuilt at 987 (0xFF when none or
    // beyond 254) and 1002 (0xFFFF when none), a rebuild mark per physical
    // drive (its byte at the offset in 1016, on controllers beyond 128
    // physical drives), the encryption flags at 1026, a failed multi-domain
    // path in bit 1 of 1027, the valid length at 1044 and the data key flags
    // at 1051.
    uint16_t missingDrives = 0;
    uint64_t blocksLeft = 0;
    std::vector<uint16_t> rebuildDrives;
    uint8_t spareStatus = 0;
    bool mediaExchangeReady = false;
    bool expandFailed = false;
    std::vector<std::pair<uint16_t, uint16_t>> replacedDrives;  // (active spare, drive it replaced)
    std::optional<uint16_t> rebuildingDrive;
    std::vector<std::pair<uint16_t, uint8_t>> rebuildMarks;  // (physical drive, mark)
    uint8_t encryption = 0;
    bool pathFailure = false;
    uint32_t statusValidLength = 1536;
    uint8_t dataKeys = 0;
    // SENSE SURFACE STATUS (0x70) entries of the drive: the status byte, the
    // pass time, pass count and blocks reassigned of surface analysis and
    // the parity initialisation percentage.
    uint8_t surfaceStatus = 0;
    uint32_t surfacePassTime = 0;
    uint32_t surfacePassCount = 0;
    uint32_t surfaceBlocksReassigned = 0;
    uint8_t parityPercent = 0;
    // SENSE DRIVE ERASE PROGRESS (0xE5): the drive's erase state word, among
    // the logical-drive words when any logical drive has one.
    std::optional<uint16_t> eraseState;
};

// The device type byte of a physical device's report entry; a controller
// may report other values, which name no kind of its own.
enum class CissDeviceType : uint8_t {
    SasDrive = 1,
    SataDrive = 2,
    Expander = 5,
    EnclosureProcessor = 6,
    ExternalController = 7,
};

// More of a physical device's report entry.
struct CissPhysicalOptions {
    bool tape = false;  // a SAS or SATA tape drive: bit 0 of the flags byte (entry byte 17)
    uint8_t unit = 0;   // a unit other than the first of its device (1 to 63): bits 5-0 of address byte 3
    CissDriveReport report{};
    // A disk the controller does not take for RAID: reported with the tape
    // flag and left out of the identify data's disk map.
    bool notForRaid = false;
    // Where the device sits and the paths to it.
    CissPlacement placement{};
    // What its special inquiry adds.
    CissSpecialInquiry specialInquiry{};
    // The device number an enclosure processor comes back under after a
    // restart, when another.
    std::optional<uint16_t> restartNumber{};
};

class CissController : public ScsiTarget {
public:
    // The size of the boot-strap area that management opcode 0x42 reaches.
    static constexpr size_t kBootStrapSize = 2048;

    CissController(std::string name, CissControllerSettings settings);

    const CissControllerSettings& settings() const { return settings_; }
    // Gives the controller these management reads as bytes from now on, in
    // place of the ones it was described with.
    void setRawReads(std::map<uint8_t, std::vector<uint8_t>> reads);
    // Gives the controller these report-LUNs replies as bytes from now on,
    // in place of the ones it was described with.
    void setRawReports(CissRawReports reports);

    // A physical device under its device number (0 to 16383). Numbers from
    // 16128 on overflow the six bits of byte 7, which then reads 0, as a
    // controller with more devices than its addressing names reports them.
    void addPhysical(uint16_t number, CissDeviceType type, std::shared_ptr<scsi::LogicalUnit> device,
                     CissPhysicalOptions options = {});
    // A logical drive under its number, with its 16-byte unique identifier;
    // an external one is a logical device of an external array, in the
    // enclosure box its address names in byte 2.
    void addLogical(uint16_t number, const std::array<uint8_t, 16>& identifier,
                    std::shared_ptr<scsi::LogicalUnit> drive, bool external = false, uint8_t boxIndex = 0);

    // The drives of a logical drive, as its configuration and status replies report them.
    void setMembers(uint16_t logicalDrive, CissLogicalDriveMembers members);
    // The status and geometry of a logical drive, as the same replies report them.
    void setLayout(uint16_t logicalDrive, CissLogicalDriveLayout layout);
    // Deletes a logical drive from the running controller, with its members
    // and layout, as a configuration change would: the controller no longer
    // reports it. False when it had no logical drive of that number.
    bool removeLogical(uint16_t number);
    // The numbers of the logical drives it reports, in order.
    std::vector<uint16_t> logicalNumbers() const;

    static CissAddress physicalAddress(uint16_t number);
    static CissAddress logicalAddress(uint16_t number);
    // The address a physical device of the type and options is reported under.
    static CissAddress physicalAddress(uint16_t number, CissDeviceType type, const CissPhysicalOptions& options);
    // "CISS:" and the 16 hex digits of the address, as the request log names it.
    static std::string addressText(const CissAddress& address);

    // The device at a non-zero address, or null.
    std::shared_ptr<scsi::LogicalUnit> find(const CissAddress& address) const;

    // The controller's own commands (the all-zero address).
    scsi::Result execute(const scsi::Command& command) override;
    // A management read (0x26) or write (0x27) command block to the
    // controller itself; a unit that stands for the controller answers
    // these through it too.
    scsi::Result management(const scsi::Command& command) const;

    // The physical device a management command block names: IDENTIFY
    // PHYSICAL DRIVE (0x15), PASS-THROUGH SPECIAL INQUIRY (0x92), SENSE MNP
    // STATISTICS (0xA0), SENSE DEFERRED UPDATE STATUS (0x27), WRITE DEFERRED
    // UPDATE (0x36) and SET DEFERRED UPDATE STATUS (0x37) carry its number in
    // the selector's top byte (CDB byte 2) and the index high byte (CDB byte
    // 9); READ DEFERRED UPDATE (0x26) carries the whole number as its
    // selector (CDB bytes 2 to 5).
    static std::optional<uint16_t> namedDeviceNumber(const std::vector<uint8_t>& cdb);
    struct NamedDevice {
        uint16_t number = 0;
        std::string name;  // its target's name
        CissAddress address{};
    };
    // That device, when the controller has one with the number.
    std::optional<NamedDevice> namedDevice(const std::vector<uint8_t>& cdb) const;

    // Background activity and the firmware collection, as the controller's
    // commands left them.
    CissBackgroundActivity backgroundActivity() const;
    CissFirmwareCollection firmwareCollection() const;
    // The NVRAMs and flashed images, as the controller's commands left them.
    CissFlashStore flashStore() const;
    // The maintenance record last written by SET MAINTENANCE; empty before.
    std::vector<uint8_t> maintenanceRecord() const;
    // The scripts its deferred-update commands keep for its physical drives
    // (under the controller's name), played at once or at `reboot`.
    DeferredUpdateEngine& deferredUpdates() { return deferredUpdates_; }
    // The machine restarts: the scripts marked pending play against their drives.
    std::vector<DeferredUpdatePlay> rebootDeferredUpdates() const { return deferredUpdates_.reboot(); }
    // Its physical devices and logical drives.
    std::vector<std::shared_ptr<scsi::LogicalUnit>> units() const;

    // What its commands left that lasts between runs (the `controller` part
    // of its record). Like its commands, these work on a controller held as
    // const: a PQI or SIS controller's management side.
    void saveState(DeviceState& state) const;
    void restoreState(const DeviceState& state) const;

private:
    struct Physical {
        CissDeviceType type;
        std::shared_ptr<scsi::LogicalUnit> device;
        CissPhysicalOptions options;
        CissAddress address;
        uint32_t restartsSeen = 0;  // an enclosure processor's restarts already settled
    };
    struct Logical {
        std::array<uint8_t, 16> identifier;
        std::shared_ptr<scsi::LogicalUnit> drive;
        CissAddress address;
    };

    std::vector<uint8_t> reportHeader(size_t entries, uint8_t format) const;
    scsi::Result reportPhysical(const scsi::Command& command) const;
    scsi::Result reportLogical(const scsi::Command& command) const;
    std::vector<uint8_t> identifyController() const;
    std::vector<uint8_t> identifyPhysicalDrive(uint16_t number) const;
    // The physical device with the number, or null (also while it is away
    // restarting).
    std::shared_ptr<scsi::LogicalUnit> physicalDevice(uint16_t number) const;
    // Moves an enclosure processor that restarted to the number it comes
    // back under (the mutex held).
    void settleRestarts() const;
    // Whether a physical device is away restarting now.
    static bool away(const Physical& physical);
    // PASS-THROUGH SPECIAL INQUIRY (0x92) of a physical device; empty when
    // no device has the number.
    std::vector<uint8_t> specialInquiry(uint16_t number) const;
    // The disks of identify map A (the mutex held).
    std::vector<uint16_t> raidDisks() const;
    // A cache configuration read addressed to one logical drive's LUN; false
    // when the command is not one.
    bool lunCacheCommand(const scsi::Command& command, scsi::Result& result) const;
    // A command to one logical drive; false when the opcode is not one.
    bool logicalDriveCommand(const scsi::Command& command, scsi::Result& result) const;
    // A read, write, flash or control command of the controller itself; false
    // when the opcode is not one.
    bool controllerCommand(const scsi::Command& command, scsi::Result& result) const;
    // A pause, resume, free, collect or flash command; false for another
    // opcode.
    bool firmwareCommand(const scsi::Command& command, scsi::Result& result) const;
    // An NVRAM or image flash command; false for another opcode.
    bool flashStoreCommand(const scsi::Command& command, scsi::Result& result) const;
    // WRITE DEFERRED UPDATE (0x36), SET DEFERRED UPDATE STATUS (0x37), SENSE
    // DEFERRED UPDATE STATUS (0x27) and READ DEFERRED UPDATE (0x26), answered
    // by the engine with the reply's size their own; false for another command.
    bool deferredUpdateCommand(const scsi::Command& command, scsi::Result& result) const;
    // SET MAINTENANCE, and SENSE MAINTENANCE once a record was written; false
    // for another command.
    bool maintenanceCommand(const scsi::Command& command, scsi::Result& result) const;
    // The boot-strap area's read and write; false for another command.
    bool bootStrapCommand(const scsi::Command& command, scsi::Result& result) const;
    // The boot-strap area as the settings describe it before any write.
    static std::array<uint8_t, kBootStrapSize> describedBootStrap(const CissControllerSettings& settings);
    // SENSE BUS PARAMETERS: whether the bus carries an NVRAM (byte 266).
    void putNvramPresence(const scsi::Command& command, std::vector<uint8_t>& reply) const;
    // A controller read's reply of its usual size with the drive maps and
    // arrays it carries, grown on controllers beyond the legacy limits.
    void putControllerMaps(const scsi::Command& command, std::vector<uint8_t>& reply) const;
    // The feature pages and sensor records of their reads.
    void putFeaturePages(std::vector<uint8_t>& reply) const;
    void putSensors(std::vector<uint8_t>& reply) const;
    // The information read's identify fields and SENSE EXPANSION ABILITY.
    void putInformationIdentify(std::vector<uint8_t>& identify) const;
    void putExpansionAbility(std::vector<uint8_t>& reply) const;
    // The settings replies' identify bits, and their reads by opcode.
    void putSettingsIdentify(std::vector<uint8_t>& identify) const;
    void putSettingsReply(uint8_t opcode, std::vector<uint8_t>& reply) const;
    // The identify details, and their fields of the reads by opcode.
    void putIdentifyDetails(std::vector<uint8_t>& identify) const;
    void putIdentifyDetailsReply(uint8_t opcode, std::vector<uint8_t>& reply) const;
    // The flag reads' identify bits, and their replies; false for a selector
    // the controller does not answer.
    void putFlagIdentify(std::vector<uint8_t>& identify) const;
    bool putFlagReply(const scsi::Command& command, std::vector<uint8_t>& reply) const;
    // The cache identify bytes, the configuration status or cache RAM
    // information a 0xC1 read asks for, and the cache module's memory in
    // SENSE SUBSYSTEM INFORMATION.
    void putCacheIdentify(std::vector<uint8_t>& identify) const;
    void putCacheReply(const scsi::Command& command, std::vector<uint8_t>& reply) const;
    // A device's place and paths in its identify reply.
    void putPlacement(const CissPlacement& placement, std::vector<uint8_t>& identify) const;
    // The box index of a device's placement: the one given, else box 1 when
    // the controller has a box of that index, else none (255).
    uint8_t boxIndexOf(const CissPlacement& placement) const;
    // The described box a SENSE BUS PARAMETERS selector names, or null.
    const CissBox* boxFor(uint16_t selector) const;
    // The box's own fields in its SENSE BUS PARAMETERS reply.
    static void putBox(const CissBox& box, std::vector<uint8_t>& reply);
    // What the drive's report adds to its identify reply.
    // `rotationRate` is the drive's medium rotation rate as it reports it.
    void putDriveReport(uint16_t number, uint16_t rotationRate, std::vector<uint8_t>& identify) const;
    // Whether the controller fails IDENTIFY PHYSICAL DRIVE for the drive.
    bool identifyFails(uint16_t number) const;
    // SENSE MNP STATISTICS (0xA0) of a physical device; empty when no
    // device has the number.
    std::vector<uint8_t> mnpStatistics(uint16_t number) const;
    // The erase-state words of SENSE DRIVE ERASE PROGRESS.
    void putEraseStates(std::vector<uint8_t>& reply) const;

    const CissControllerSettings settings_;
    mutable std::mutex mutex_;
    std::map<uint8_t, std::vector<uint8_t>> rawReads_;
    CissRawReports rawReports_;
    // Moved by `settleRestarts`, which every look-up runs first.
    mutable std::map<uint16_t, Physical> physical_;
    std::map<uint16_t, Logical> logical_;
    std::map<uint16_t, CissLogicalDriveMembers> members_;
    std::map<uint16_t, CissLogicalDriveLayout> layouts_;
    mutable CissBackgroundActivity backgroundActivity_;
    mutable CissFirmwareCollection firmware_;
    mutable CissFlashStore flashStore_;
    mutable std::vector<uint8_t> maintenance_;
    // The boot-strap area, zeros until written.
    mutable std::array<uint8_t, kBootStrapSize> bootStrap_;
    // Locks itself; the controller's mutex is never held around it (a play
    // sleeps on the clock and reaches the drives through `physicalDevice`).
    mutable DeferredUpdateEngine deferredUpdates_;
};

// A unit that stands for a controller of this family (the unit a PQI
// driver's port reaches at the all-zero address, a SIS controller's virtual
// node) and answers the controller's management commands as the controller
// object it holds does; null when the unit answers none.
class ManagementResponder {
public:
    virtual ~ManagementResponder() = default;
    virtual const CissController* managedController() const = 0;
};

} // namespace sim
