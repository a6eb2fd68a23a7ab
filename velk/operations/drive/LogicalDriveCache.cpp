// How a logical drive is cached: the controller's array accelerator, SSD
// caching (the drive as a cached volume, a primary LUN, or as the SSD cache
// volume, a cache LUN) with the state of that cache, and which accelerator
// serves the drive in the end.
#include <optional>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/DriveMapInstances.h"
#include "velk/commands/NamedControllerCommands.h"
#include "velk/core/Conversions.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/drive/CodeTexts.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadLogicalDriveInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Configuration reply fields.
constexpr std::size_t kSpareModes = 26;        // bit 3 I/O bypass
constexpr std::size_t kValidLength = 264;      // read without SSD caching support
constexpr std::size_t kCacheRole = 268;        // bit 0 cache LUN, bit 1 primary LUN
constexpr std::size_t kPartner = 271;          // the other LUN of the pair
constexpr std::size_t kAlgorithm = 273;
constexpr std::size_t kWritePolicy = 274;
constexpr std::size_t kLineSize = 275;

// Cache configuration status reply: 0 when the accelerator serves logical
// drives at all; the long map's offset and the reply's valid length.
constexpr std::size_t kAcceleratorUnavailable = 8;
constexpr std::size_t kLongMapOffset = 9;
constexpr std::size_t kLongMapCount = 20;
constexpr std::size_t kStatusValidLength = 24;

// Statistics of one LUN.
constexpr std::size_t kLuCacheState = 3;
constexpr std::size_t kDirtyLines = 4;
constexpr std::size_t kStartingDirtyLines = 108;
// Settings of one LUN.
constexpr std::size_t kRequestedWritePolicy = 13;
constexpr std::size_t kWritePolicyStatus = 14;

constexpr uint8_t kCacheDestroyed = 16;

const CodeText kLuCacheStates[] = {
    {1, ATTR_VALUE_LU_CACHE_STATE_GOOD},
    {2, ATTR_VALUE_LU_CACHE_STATE_LIMITED},
    {3, ATTR_VALUE_LU_CACHE_STATE_DDR_UNSAFE},
    {4, ATTR_VALUE_LU_CACHE_STATE_CACHE_LUN_OFFLINE},
    {8, ATTR_VALUE_LU_CACHE_STATE_PRIMARY_LUN_OFFLINE},
    {16, ATTR_VALUE_LU_CACHE_STATE_DESTROYED},
    {32, ATTR_VALUE_LU_CACHE_STATE_FLUSHING},
    {64, ATTR_VALUE_LU_CACHE_STATE_CONFIGURING},
    {128, ATTR_VALUE_LU_CACHE_STATE_PAIR_FAIL_AT_POWERUP},
};

const CodeText kAlgorithms[] = {
    {1, ATTR_VALUE_CACHE_ALGORITHM_HASHING},
    {2, ATTR_VALUE_CACHE_ALGORITHM_HASHING2},
    {3, ATTR_VALUE_CACHE_ALGORITHM_REGIONAL},
    {4, ATTR_VALUE_CACHE_ALGORITHM_SIMPLE},
};

const CodeText kWritePolicies[] = {
    {1, ATTR_VALUE_CACHE_WRITE_POLICY_READONLY},
    {2, ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH},
    {3, ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK},
};

const CodeText kRequestedWritePolicies[] = {
    {1, ATTR_VALUE_CACHE_WRITE_POLICY_REQUESTED_READONLY},
    {2, ATTR_VALUE_CACHE_WRITE_POLICY_REQUESTED_WRITETHROUGH},
    {3, ATTR_VALUE_CACHE_WRITE_POLICY_REQUESTED_WRITEBACK},
};

const CodeText kWritePolicyStatuses[] = {
    {0, ATTR_VALUE_CACHE_WRITE_POLICY_STATUS_OK},
    {1, ATTR_VALUE_CACHE_WRITE_POLICY_STATUS_DDR_UNSAFE},
    {4, ATTR_VALUE_CACHE_WRITE_POLICY_STATUS_CACHE_LUN_DEGRADED},
    {5, ATTR_VALUE_CACHE_WRITE_POLICY_STATUS_DDR_UNSAFE_AND_LUN_DEGRADED},
};

const char* WritePolicyText(uint8_t code)
{
    return TextOfCode(code, kWritePolicies, ATTR_VALUE_CACHE_WRITE_POLICY_UNKNOWN);
}

// The controller's attribute has that text; an absent controller or
// attribute matches no value.
bool ControllerHas(const Common::shared_ptr<Core::Device>& controller, const char* name, const std::string& value)
{
    return controller && controller->HasAttributeValue(name, value);
}

// Whether the array accelerator serves the drive; unknown when the reply
// places its long map past its own end.
std::optional<bool> AcceleratorServes(Schema::LogicalDrive& drive, bool permanentlyDisabled)
{
    SenseControllerCommand<SenseControllerCacheConfigStatusTrait> status;
    if (!status.Send(drive)) {
        return false;
    }
    const DriveMaps::CacheConfigStatusReply& reply = status.GetBuffer();
    if (permanentlyDisabled || ReplyByte(reply, kAcceleratorUnavailable) != 0) {
        return false;
    }
    if (ReplyWord(reply, kStatusValidLength) > kLongMapOffset) {
        const std::size_t at = ReplyShort(reply, kLongMapOffset);
        const std::size_t size = (ReplyShort(reply, kLongMapCount) + 7u) / 8u;
        if (at + size > reply.byte_size()) {
            return std::nullopt;
        }
    }
    const DriveMaps::CacheConfigStatusLogicalDriveMap0 disabled(drive, reply);
    return !disabled.IsBitSet(drive.GetDriveNumber());
}

// The drive's SSD cache pairing: the association and the two LUN numbers.
void PublishPairing(Schema::LogicalDrive& drive, bool cacheLun, uint16_t partner)
{
    const uint16_t self = drive.GetDriveNumber();
    PublishValue(drive, ATTR_NAME_CACHING_ASSOCIATION,
                 cacheLun ? ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN : ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN);
    PublishValue(drive, ATTR_NAME_PRIMARY_LUN, Core::AttributeValue(cacheLun ? partner : self));
    PublishValue(drive, ATTR_NAME_CACHE_LUN, Core::AttributeValue(cacheLun ? self : partner));
}

// The cache state, dirty lines and flush progress of the drive's own LUN;
// true when the cache is destroyed.
bool PublishStatistics(Schema::LogicalDrive& drive, bool cacheLun, bool primaryLun)
{
    SenseControllerCacheConfigStatistics statistics(drive.GetDriveNumber());
    if (!statistics.Send(drive)) {
        return false;
    }
    const auto& reply = statistics.GetBuffer();
    const uint8_t state = ReplyByte(reply, kLuCacheState);
    const bool destroyed = state == kCacheDestroyed;
    if (!destroyed || cacheLun) {
        PublishValue(drive, ATTR_NAME_LU_CACHE_STATE, TextOfCode(state, kLuCacheStates, ATTR_VALUE_LU_CACHE_STATE_UNKNOWN));
    }
    const uint32_t dirty = ReplyWord(reply, kDirtyLines);
    if (cacheLun || (!destroyed && primaryLun)) {
        PublishValue(drive, ATTR_NAME_DIRTY_CACHE_LINES, Common::NumberToString<unsigned int>(dirty));
    }
    const uint32_t starting = ReplyWord(reply, kStartingDirtyLines);
    if ((!destroyed || cacheLun) && starting != 0) {
        PublishValue(drive, ATTR_NAME_STARTING_DIRTY_CACHE_LINES, Common::NumberToString<unsigned int>(starting));
        const double progress = (static_cast<double>(starting) - static_cast<double>(dirty)) / starting;
        PublishValue(drive, ATTR_NAME_CACHE_FLUSH_PROGRESS_PERCENT, Common::NumberToString<double>(progress));
    }
    if (destroyed && primaryLun && !cacheLun) {
        PublishValue(drive, ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_NONE);
    }
    return destroyed;
}

// SSD caching on a controller that supports it: a paired drive whose cache
// stands gets its pairing, policies, algorithm and line size; true when an
// SSD cache serves the drive.
bool PublishSsdCaching(Schema::LogicalDrive& drive, const ReadLogicalDriveInfo::ConfigReply& config,
                       const Common::shared_ptr<Core::Device>& controller)
{
    const uint8_t role = ReplyByte(config, kCacheRole);
    if (role == 0) {
        PublishValue(drive, ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_NONE);
        return false;
    }
    const bool cacheLun = Bit(role, 0);
    const bool primaryLun = !cacheLun && Bit(role, 1);
    if (PublishStatistics(drive, cacheLun, primaryLun)) {
        return false;
    }
    if (!cacheLun && !primaryLun) {
        return false;
    }
    const uint16_t partner = ReplyShort(config, kPartner);
    PublishPairing(drive, cacheLun, partner);
    PublishValue(drive, ATTR_NAME_CACHE_WRITE_POLICY, WritePolicyText(ReplyByte(config, kWritePolicy)));
    SenseControllerCacheConfigSettings settings(primaryLun ? partner : drive.GetDriveNumber());
    if (settings.Send(drive) && !ControllerHas(controller, ATTR_NAME_SSD_CACHING_VERSION, "1")) {
        const auto& reply = settings.GetBuffer();
        PublishValue(drive, ATTR_NAME_CACHE_WRITE_POLICY_STATUS, TextOfCode(ReplyByte(reply, kWritePolicyStatus), kWritePolicyStatuses,
                                                                ATTR_VALUE_CACHE_WRITE_POLICY_STATUS_UNKNOWN));
        PublishValue(drive, ATTR_NAME_CACHE_WRITE_POLICY_REQUESTED,
                     TextOfCode(ReplyByte(reply, kRequestedWritePolicy), kRequestedWritePolicies,
                                ATTR_VALUE_CACHE_WRITE_POLICY_REQUESTED_UNKNOWN));
    }
    PublishValue(drive, ATTR_NAME_CACHE_ALGORITHM,
                 TextOfCode(ReplyByte(config, kAlgorithm), kAlgorithms, ATTR_VALUE_CACHE_ALGORITHM_UNKNOWN));
    PublishValue(drive, ATTR_NAME_CACHE_LINE_SIZE, Core::AttributeValue(ReplyWord(config, kLineSize)));
    return primaryLun;
}

// A controller without SSD caching support still reports a pairing that a
// reply long enough carries; true when an SSD cache serves the drive.
bool PublishReportedPairing(Schema::LogicalDrive& drive, const ReadLogicalDriveInfo::ConfigReply& config)
{
    const uint8_t role = ReplyByte(config, kCacheRole);
    if (ReplyWord(config, kValidLength) <= kCacheRole || role == 0) {
        PublishValue(drive, ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_NONE);
        return false;
    }
    const bool cacheLun = Bit(role, 0);
    if (!cacheLun && !Bit(role, 1)) {
        return false;
    }
    PublishPairing(drive, cacheLun, ReplyShort(config, kPartner));
    PublishValue(drive, ATTR_NAME_CACHE_WRITE_POLICY, WritePolicyText(ReplyByte(config, kWritePolicy)));
    return !cacheLun;
}

// What the SSD caching steps may publish. The write policy status and the
// requested policy are among them, so that a failed settings read leaves
// neither of an earlier read behind.
const char* const kCacheAttributes[] = {
    ATTR_NAME_CACHING_ASSOCIATION,       ATTR_NAME_PRIMARY_LUN,
    ATTR_NAME_CACHE_LUN,                 ATTR_NAME_LU_CACHE_STATE,
    ATTR_NAME_CACHE_ALGORITHM,           ATTR_NAME_CACHE_WRITE_POLICY,
    ATTR_NAME_CACHE_LINE_SIZE,           ATTR_NAME_DIRTY_CACHE_LINES,
    ATTR_NAME_STARTING_DIRTY_CACHE_LINES, ATTR_NAME_CACHE_FLUSH_PROGRESS_PERCENT,
    ATTR_NAME_CACHE_WRITE_POLICY_STATUS, ATTR_NAME_CACHE_WRITE_POLICY_REQUESTED};

}  // namespace

void ReadLogicalDriveInfo::PublishCacheInfo(Schema::LogicalDrive& drive, ConfigReply config)
{
    const Common::shared_ptr<Core::Device> controller = Core::FindEnclosingArrayController(drive.GetSharedThis());
    const bool permanentlyDisabled =
        ControllerHas(controller, ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED);
    const std::optional<bool> accelerator = AcceleratorServes(drive, permanentlyDisabled);
    drive.RemoveAttribute(ATTR_NAME_ARRAY_ACCELERATOR);
    if (accelerator) {
        PublishValue(drive, ATTR_NAME_ARRAY_ACCELERATOR,
                     *accelerator ? ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED : ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED);
    }

    for (const char* name : kCacheAttributes) {
        drive.RemoveAttribute(name);
    }
    bool ssdCache = false;
    if (ControllerHas(controller, ATTR_NAME_SSD_CACHING_SUPPORTED, FlagValue(ATTR_NAME_SSD_CACHING_SUPPORTED, true))) {
        ssdCache = PublishSsdCaching(drive, config, controller);
    } else {
        ssdCache = PublishReportedPairing(drive, config);
    }

    const char* served = ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_ALL_DISABLED;
    if (ssdCache) {
        served = ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE;
    } else if (accelerator.value_or(false)) {
        served = ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE;
    } else if (Bit(ReplyByte(config, kSpareModes), 3)) {
        served = ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS;
    }
    PublishValue(drive, ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, served);
}

}  // namespace Operations
