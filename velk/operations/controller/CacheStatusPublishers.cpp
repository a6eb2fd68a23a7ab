/*
 * Turns the cache configuration status reply, the identify reply and the subsystem information
 * reply into the controller's cache attributes: status, state, board, battery, flash-backed cache
 * and cache-module attributes. PublishCacheInformation first clears the attributes it owns and
 * publishes board presence. It then asks IsCacheActive, which reads that flag back, whether the
 * status and the disable reason apply. The cache state comes from a run of checks in which the
 * last match wins. Battery attributes appear only when the reply reports packs, and their status
 * text comes from GetBatteryStatus. Sizes go to PublishCacheSizes when the cache is active or the
 * controller has a split cache; an inactive controller instead loses its cache status and gets its
 * transformation cache size and powerless-transformation flag.
 */
#include "velk/operations/controller/CacheStatusPublishers.h"

#include <bit>

#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Conversions.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/CacheDisableReasons.h"
#include "velk/operations/controller/CacheSizePublishers.h"
#include "velk/operations/controller/ExtendedIdentifyWords.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/PublishTextAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Cache configuration status fields.
constexpr std::size_t kCacheFlagsByte = 15;        // bit 1 write cache without battery, bit 2 waiting for room
// Bits of this word are read one by one below: bit 0 clear gives not configured, bit 1 is a
// temporary and bit 2 a permanent disable, bit 3 valid data found, bit 4 possible low-battery
// loss, and bits 16, 17 and 19 are read on their own.
constexpr std::size_t kStatusWord = 32;
constexpr std::size_t kDisableReason = 36;
// Zero packs skips every battery attribute and makes the battery status empty.
constexpr std::size_t kBatteryPacks = 40;
// A mask with one bit per good pack; its set-bit count is compared with the pack count.
constexpr std::size_t kGoodBatteries = 42;
// A mask of failed packs; bit n set puts n in the failed list and makes the battery status failed.
constexpr std::size_t kFailedBatteries = 208;
constexpr std::size_t kBoardPresent = 210;
constexpr std::size_t kAutoRevision = 221;
constexpr std::size_t kFirmwareCacheFlags = 230;   // bit 2 can wait for room, bit 5 may recover the module
constexpr std::size_t kDirtyCacheByte = 250;       // bit 0

// Identify fields.
constexpr std::size_t kCacheTestByte = 121;        // bits 1 and 2 together
constexpr std::size_t kFeatureWord = 184;          // bit 31 flash-backed cache
constexpr uint32_t kFailsafeSpeed = 1u << 27;      // of the extended feature word

// Subsystem information fields.
constexpr std::size_t kSubsystemValidLength = 704;
constexpr std::size_t kMemoryDataWidth = 1256;
constexpr std::size_t kMemoryTransferRate = 1258;

// Status bits beyond the first five that mean an error the firmware wants
// run through its diagnostics: 5-11, 13-15, 18 and 20-31.
constexpr uint32_t kErrorBits = 0xFFF4EFE0u;

// The logical drives the controller reports hold data that the cache still owes them.
bool IsDirtyCache(const Schema::ArrayController& controller, const CacheConfigStatusReply& cacheStatus)
{
    // Both the dirty bit and a nonzero logical drive count are needed; a controller without the
    // count attribute is never called dirty.
    if (!Bit(ReplyByte(cacheStatus, kDirtyCacheByte), 0) || !controller.HasAttribute(ATTR_NAME_LOGICAL_DRIVE_COUNT)) {
        return false;
    }
    long long count = 0;
    Common::StringToInt64(count, controller.GetAttributeText(ATTR_NAME_LOGICAL_DRIVE_COUNT));
    return count != 0;
}

// Turns the failed-pack mask into a list of pack indices, lowest first; e.g. 0x0005 gives 0 and 2.
Core::AttributeValue FailedBatteryList(uint16_t failed)
{
    Common::list<Core::AttributeValue> batteries;
    for (unsigned char battery = 0; battery < 16; ++battery) {
        if (Bit(failed, battery)) batteries.push_back(Core::AttributeValue(battery));
    }
    return Core::AttributeValue(batteries);
}

}  // namespace

// Reads only the controller's attributes, so PublishCacheInformation publishes board presence
// before calling it.
bool IsCacheActive(const Schema::ArrayController& controller)
{
    return IsFlagTrue(controller, ATTR_NAME_CACHE_OPERATIONS_SUPPORTED) &&
           (controller.HasAttributeValue(ATTR_NAME_IS_SOFTWARE_RAID, FlagValue(ATTR_NAME_IS_SOFTWARE_RAID, false)) ||
            IsFlagTrue(controller, ATTR_NAME_CACHE_BOARD_PRESENT));
}

void PublishCacheInformation(Schema::ArrayController& controller, const CacheConfigStatusReply& cacheStatus,
                             const Schema::ArrayController::IdentifyReply& identify,
                             const SubsystemInformationReply& subsystemInformation,
                             const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable)
{
    // Cleared so that a reply which no longer reports them leaves none behind; status and state
    // are published again below, and the wait flag only when the firmware can wait.
    controller.RemoveAttribute(ATTR_NAME_CACHE_STATUS);
    controller.RemoveAttribute(ATTR_NAME_CACHE_STATE);
    controller.RemoveAttribute(ATTR_NAME_WAIT_FOR_CACHE_ROOM);

    std::string status = ATTR_VALUE_CACHE_STATUS_OK;
    std::string state;
    bool dirty = false;
    // The auto revision and the dirty test happen only when identify byte 121 has both bits 1 and
    // 2 set; otherwise dirty stays false and no dirty state is set.
    if ((ReplyByte(identify, kCacheTestByte) & 0x06) == 0x06) {
        controller.AddAttribute(Attribute(ATTR_NAME_CACHE_AUTO_REVISION, ReplyByte(cacheStatus, kAutoRevision)));
        dirty = IsDirtyCache(controller, cacheStatus);
    }
    PublishFlag(controller, ATTR_NAME_CACHE_BOARD_PRESENT, ReplyByte(cacheStatus, kBoardPresent) != 0);

    const uint32_t bits = ReplyWord(cacheStatus, kStatusWord);
    const bool temporarilyDisabled = Bit(bits, 1);
    const bool permanentlyDisabled = Bit(bits, 2);
    // The status and the disable reason apply only to an active cache; an inactive one keeps OK
    // here and loses the status attribute at the end.
    if (IsCacheActive(controller)) {
        PublishFlag(controller, ATTR_NAME_CACHE_DISABLED, temporarilyDisabled || permanentlyDisabled);
        // Bit 0 clear means not configured; if bit 1 or 2 is also set, the disabled variant
        // replaces that, and permanent wins when both are set.
        if (!Bit(bits, 0)) {
            status = ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED;
            if (temporarilyDisabled || permanentlyDisabled) {
                status = permanentlyDisabled ? ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED
                                             : ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED;
                const CacheDisableReason reason = FindCacheDisableReason(ReplyShort(cacheStatus, kDisableReason));
                // A wrong board is what a dirty cache looks like too; the
                // dirty state below tells it.
                if (!(reason.wrongBoard && dirty)) {
                    // When the reason is skipped, neither the cache state nor the controller state
                    // is touched.
                    state = reason.state;
                    if (reason.controllerState != nullptr) controller.SetControllerStateNotOk(reason.controllerState);
                }
            }
        }
    }

    // From here each check overwrites the state, so the last match wins: bits 3 and 4 both set
    // give the low-battery state, any bit of kErrorBits overrides both, and the dirty and
    // failsafe-speed checks further down win over all of these.
    if (Bit(bits, 3)) state = ATTR_VALUE_CACHE_STATE_VALID_DATA_FOUND_IN_CACHE;
    if (Bit(bits, 4)) state = ATTR_VALUE_CACHE_STATE_ERROR_POSSIBLE_DATA_LOSS_FROM_LOW_BATT;
    if ((bits & kErrorBits) != 0) state = ATTR_VALUE_CACHE_STATE_ERROR_DETECTED_RUN_WRX;
    if (Bit(bits, 19)) {
        // Bit 19 lies outside kErrorBits and also marks the controller state not OK.
        state = ATTR_VALUE_CACHE_STATE_DISABLED_INCOMPATIBLE_CACHE_MODULE;
        controller.SetControllerStateNotOk(ATTR_VALUE_CONTROLLER_STATE_INCOMPATIBLE_CACHE_MODULE_ATTACHED);
    }
    if (Bit(bits, 17)) PublishFlag(controller, ATTR_NAME_FLASH_MEMORY_DETACHED, true);

    const uint8_t firmwareFlags = ReplyByte(cacheStatus, kFirmwareCacheFlags);
    PublishFlag(controller, ATTR_NAME_FIRMWARE_CAN_WAIT_FOR_CACHE_ROOM, Bit(firmwareFlags, 2));
    // The wait-for-room flag is published only when firmware byte 230 has bit 2 set, so a
    // controller without that ability carries no such attribute.
    if (Bit(firmwareFlags, 2)) {
        PublishFlag(controller, ATTR_NAME_WAIT_FOR_CACHE_ROOM, Bit(ReplyByte(cacheStatus, kCacheFlagsByte), 2));
    }
    PublishFlag(controller, ATTR_NAME_FIRMWARE_ALLOWS_RECOVER_CACHE_MODULE, Bit(firmwareFlags, 5));

    const bool flashBacked = Bit(ReplyWord(identify, kFeatureWord), 31);
    PublishFlag(controller, ATTR_NAME_VANTORIS_SUPPORTED, flashBacked);
    // The installed flag, taken from status bit 16, is published only when identify word 184 has
    // bit 31 set.
    if (flashBacked) PublishFlag(controller, ATTR_NAME_VANTORIS_INSTALLED, Bit(bits, 16));

    if (dirty) state = ATTR_VALUE_CACHE_STATE_DISABLED_DIRTY_QUINDOR_CACHE;
    // Checked last, so failsafe speed replaces even the dirty state.
    if ((ExtendedFeatureWord268(identify) & kFailsafeSpeed) != 0) {
        state = ATTR_VALUE_CACHE_STATE_DEGRADED_MODULE_RUNNING_AT_FAILSAFE_SPEED;
    }
    Core::AttributePublisher::Publish(controller, Attribute(ATTR_NAME_CACHE_STATUS, status), false);
    Core::AttributePublisher::Publish(controller, Attribute(ATTR_NAME_CACHE_STATE, state), false);

    // Size, ratio and battery attributes are cleared each time; only those the code below still
    // finds are added back.
    for (const char* name : {ATTR_NAME_CACHE_SIZE_READ, ATTR_NAME_CACHE_SIZE_WRITE, ATTR_NAME_CACHE_SIZE_TOTAL,
                             ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC, ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC,
                             ATTR_NAME_CACHE_RATIO, ATTR_NAME_BATTERY_PACK_COUNT, ATTR_NAME_BATTERY_GOOD_COUNT,
                             ATTR_NAME_BATTERY_STATUS, ATTR_NAME_BATTERY_FAILED_LIST}) {
        controller.RemoveAttribute(name);
    }
    const uint16_t packs = ReplyShort(cacheStatus, kBatteryPacks);
    if (packs > 0) {
        controller.AddAttribute(Attribute(ATTR_NAME_BATTERY_PACK_COUNT, Common::UShortToString(packs)));
        // The good-pack count is published only for the two named firmware families, while the
        // battery status is published for any controller with packs.
        const std::string family = controller.GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY);
        if (family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY ||
            family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE) {
            controller.AddAttribute(
                Attribute(ATTR_NAME_BATTERY_GOOD_COUNT, Common::UShortToString(ReplyShort(cacheStatus, kGoodBatteries))));
        }
        const uint16_t failed = ReplyShort(cacheStatus, kFailedBatteries);
        if (failed != 0) controller.AddAttribute(Attribute(ATTR_NAME_BATTERY_FAILED_LIST, FailedBatteryList(failed)));
        Core::AttributePublisher::Publish(
            controller, Attribute(ATTR_NAME_BATTERY_STATUS, GetBatteryStatus(controller, cacheStatus)), false);
    }

    // Read here because the flag decides whether an inactive controller still gets its sizes.
    const bool hasSplitCache = IsFlagTrue(controller, ATTR_NAME_HAS_SPLITCACHE);
    // A null reply skips the cache-module fields. Each field is published only when the reported
    // valid length runs past its offset; e.g. a length of 1258 gives the data width but not the
    // transfer rate.
    if (subsystemInformation) {
        const uint32_t validLength = ReplyWord(subsystemInformation, kSubsystemValidLength);
        if (validLength > kMemoryDataWidth) {
            controller.AddAttribute(Attribute(ATTR_NAME_CACHE_MODULE_MEMORY_DATA_WIDTH,
                                              ReplyShort(subsystemInformation, kMemoryDataWidth)));
        }
        if (validLength > kMemoryTransferRate) {
            controller.AddAttribute(Attribute(ATTR_NAME_CACHE_MODULE_MEMORY_TRANSFER_RATE,
                                              ReplyShort(subsystemInformation, kMemoryTransferRate)));
        }
    }

    // An active cache returns after publishing the sizes and the no-battery write cache setting,
    // taken from bit 1 of byte 15.
    if (IsCacheActive(controller)) {
        PublishCacheSizes(controller, cacheStatus, identify, featurePages, pagesAvailable, hasSplitCache);
        controller.AddAttribute(Attribute(ATTR_NAME_NO_BATTERY_WRITE_CACHE,
                                          Bit(ReplyByte(cacheStatus, kCacheFlagsByte), 1)
                                              ? ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED
                                              : ATTR_VALUE_NO_BATTERY_WRITE_CACHE_DISABLED));
        return;
    }
    // The status published above is removed again, so an inactive cache shows a state but no
    // status.
    controller.RemoveAttribute(ATTR_NAME_CACHE_STATUS);
    if (hasSplitCache) {
        PublishCacheSizes(controller, cacheStatus, identify, featurePages, pagesAvailable, hasSplitCache);
    }
    // Twice the size the controller reports, published as decimal text.
    const uint32_t transformation = 2u * controller.GetTransformationCacheSize();
    PublishTextAttribute(controller, ATTR_NAME_TRANSFORMATION_CACHE_SIZE, Common::NumberToString(transformation));
    PublishTextAttribute(controller, ATTR_NAME_POWERLESS_TRANSFORMATION_SUPPORT,
                         FlagValue(ATTR_NAME_POWERLESS_TRANSFORMATION_SUPPORT,
                                   controller.IsPowerlessTransformationSupported()));
}

std::string GetBatteryStatus(Schema::ArrayController&, const CacheConfigStatusReply& cacheStatus)
{
    const uint16_t packs = ReplyShort(cacheStatus, kBatteryPacks);
    if (packs == 0 || ReplyByte(cacheStatus, kBoardPresent) == 0) return "";
    if (ReplyShort(cacheStatus, kFailedBatteries) != 0) return ATTR_VALUE_BATTERY_STATUS_FAILED;
    // Counts the set bits of the good mask: with 2 packs, 0x0003 gives OK and 0x0001 gives not
    // fully charged.
    const int good = std::popcount(ReplyShort(cacheStatus, kGoodBatteries));
    return good == packs ? ATTR_VALUE_BATTERY_STATUS_OK : ATTR_VALUE_BATTERY_STATUS_NOT_FULLY_CHARGED;
}

}  // namespace Operations
