#include "velk/operations/controller/CacheSizePublishers.h"

#include <algorithm>

#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Conversions.h"
#include "velk/core/Pair.h"
#include "velk/core/Utilities.h"
#include "velk/operations/controller/ConfiguredLogicalDriveCount.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/PublishTextAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/identity/CacheProductData.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Cache configuration status fields; sizes are in units of the size shift.
constexpr std::size_t kReadSize = 4;
constexpr std::size_t kWriteSize = 6;
constexpr std::size_t kTotalSize = 38;
constexpr std::size_t kBatteryPacks = 40;
constexpr std::size_t kParityReadErrors = 44;
constexpr std::size_t kParityWriteErrors = 46;
constexpr std::size_t kSizeShift = 217;
constexpr std::size_t kNonBatteryBackedSize = 218;
constexpr std::size_t kCurrentReadPercent = 224;
constexpr std::size_t kCurrentWritePercent = 225;
constexpr std::size_t kDefaultReadPercent = 226;
constexpr std::size_t kDefaultWritePercent = 227;

// Identify fields.
constexpr std::size_t kControllerFlagsByte = 41;    // bit 2 large transformation cache allowed

constexpr uint8_t kFirmwareFeaturePage = 12;
constexpr uint8_t kFirmwareFeatureSubpage = 1;

// The four sizes, shifted into 32-bit values as the firmware scales them.
struct CacheSizes {
    uint32_t read, write, total, nonBatteryBacked;

    explicit CacheSizes(const CacheConfigStatusReply& cacheStatus)
    {
        const unsigned shift = ReplyByte(cacheStatus, kSizeShift) % 32u;
        read = static_cast<uint32_t>(ReplyShort(cacheStatus, kReadSize)) << shift;
        write = static_cast<uint32_t>(ReplyShort(cacheStatus, kWriteSize)) << shift;
        total = static_cast<uint32_t>(ReplyShort(cacheStatus, kTotalSize)) << shift;
        nonBatteryBacked = static_cast<uint32_t>(ReplyShort(cacheStatus, kNonBatteryBackedSize)) << shift;
    }
    // Wraps when the firmware reports more unprotected cache than cache.
    uint32_t BatteryBacked() const { return total - nonBatteryBacked; }
};

void PublishSize(Schema::ArrayController& controller, const char* name, uint32_t size)
{
    Core::AttributePublisher::Publish(controller, Attribute(name, Common::NumberToString(2u * size)), false);
}

std::string RatioText(unsigned read, unsigned write)
{
    return "ATTR_VALUE_CACHE_RATIO_" + std::to_string(read) + "_" + std::to_string(write);
}

bool IsBelow(float firmware, const ControllerVersionRow& row)
{
    return firmware < FirmwareVersionNumber(row.version);
}

}  // namespace

void PublishCacheSizes(Schema::ArrayController& controller, const CacheConfigStatusReply& cacheStatus,
                       const Schema::ArrayController::IdentifyReply& identify,
                       const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable,
                       bool hasSplitCache)
{
    const bool powerless = controller.IsPowerlessTransformationSupported();
    if (!controller.AreRaidFeaturesReported() && !(controller.HasTransformationCache() && powerless)) return;

    if (IsCacheActive(controller)) {
        Core::AttributePublisher::Publish(
            controller,
            Attribute(ATTR_NAME_CACHE_PARITY_READ_ERRORS,
                      Common::UShortToString(ReplyShort(cacheStatus, kParityReadErrors))),
            false);
        Core::AttributePublisher::Publish(
            controller,
            Attribute(ATTR_NAME_CACHE_PARITY_WRITE_ERRORS,
                      Common::UShortToString(ReplyShort(cacheStatus, kParityWriteErrors))),
            false);
    }

    const CacheSizes sizes(cacheStatus);
    const unsigned currentPercents =
        ReplyByte(cacheStatus, kCurrentReadPercent) + ReplyByte(cacheStatus, kCurrentWritePercent);
    if (!hasSplitCache) PublishSize(controller, ATTR_NAME_CACHE_SIZE_TOTAL, sizes.total);
    if (hasSplitCache || currentPercents < 99) {
        PublishSize(controller, ATTR_NAME_CACHE_SIZE_READ, sizes.read);
        PublishSize(controller, ATTR_NAME_CACHE_SIZE_WRITE, sizes.write);
    }
    PublishSize(controller, ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC, sizes.nonBatteryBacked);
    PublishSize(controller, ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC, sizes.BatteryBacked());

    uint32_t transformation = 0;
    if (ReplyShort(cacheStatus, kBatteryPacks) > 0) {
        if (controller.HasAttributeValue(ATTR_NAME_BATTERY_STATUS, ATTR_VALUE_BATTERY_STATUS_OK)) {
            transformation =
                controller.HasTransformationCache() ? controller.GetTransformationCacheSize() : sizes.BatteryBacked();
        }
    } else if (powerless) {
        transformation = controller.GetTransformationCacheSize();
    }

    bool large = false;
    bool surface = false;
    if (controller.HasAttribute(ATTR_NAME_FIRMWARE_VERSION) && controller.HasAttribute(ATTR_NAME_CONTROLLER_NAME)) {
        const float firmware = FirmwareVersionNumber(controller.GetAttributeText(ATTR_NAME_FIRMWARE_VERSION));
        const std::string name = controller.GetAttributeText(ATTR_NAME_CONTROLLER_NAME);
        if (pagesAvailable != 0) {
            const FeaturePageData page(featurePages, kFirmwareFeaturePage, kFirmwareFeatureSubpage);
            large = page.Covers(0) && (page.Byte(0) & 0x02) != 0;
        } else {
            large = (ReplyByte(identify, kControllerFlagsByte) & 0x04) != 0 &&
                    (IsFlagTrue(controller, ATTR_NAME_CACHE_OPERATIONS_SUPPORTED) || powerless);
            if (name == LargeTransformationCacheRow.nameCode && IsBelow(firmware, LargeTransformationCacheRow)) {
                large = false;
            }
        }
        surface = std::any_of(SurfaceAnalysisUpdateRows.begin(), SurfaceAnalysisUpdateRows.end(),
                              [&](const ControllerVersionRow& row) { return name == row.nameCode && IsBelow(firmware, row); });
    }
    PublishFlag(controller, ATTR_NAME_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE, surface);

    uint32_t published = 2u * transformation;
    if (published > 65535 && !large) published = 65535;
    PublishTextAttribute(controller, ATTR_NAME_TRANSFORMATION_CACHE_SIZE, Common::NumberToString(published));
    PublishTextAttribute(controller, ATTR_NAME_CACHE_HAS_BBWC, FlagValue(ATTR_NAME_CACHE_HAS_BBWC, sizes.BatteryBacked() != 0));

    const std::string name = controller.GetAttributeText(ATTR_NAME_CONTROLLER_NAME);
    if (std::find(QuindorNonRaidPersonalities.begin(), QuindorNonRaidPersonalities.end(), name) ==
        QuindorNonRaidPersonalities.end()) {
        PublishCacheRatios(controller, identify, cacheStatus);
    }
}

void PublishCacheRatios(Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply& identify,
                        const CacheConfigStatusReply& cacheStatus)
{
    const CacheSizes sizes(cacheStatus);
    std::string defaultRatio = RatioText(50, 50);
    const uint8_t defaultRead = ReplyByte(cacheStatus, kDefaultReadPercent);
    const uint8_t defaultWrite = ReplyByte(cacheStatus, kDefaultWritePercent);
    if (sizes.total == sizes.nonBatteryBacked) {
        defaultRatio = RatioText(100, 0);
    } else if (defaultRead != 0 || defaultWrite != 0) {
        defaultRatio = RatioText(defaultRead, defaultWrite);
    }
    controller.AddAttribute(Attribute(ATTR_NAME_DEFAULT_CACHE_RATIO, defaultRatio));

    const uint8_t currentRead = ReplyByte(cacheStatus, kCurrentReadPercent);
    const uint8_t currentWrite = ReplyByte(cacheStatus, kCurrentWritePercent);
    std::string ratio;
    if (ConfiguredLogicalDriveCount(identify) == 0) {
        ratio = defaultRatio;
    } else if (currentRead + currentWrite == 100) {
        ratio = RatioText(currentRead, currentWrite);
    } else if (sizes.read != 0 || sizes.write != 0) {
        // Without a total to share out, the controller's default stands.
        if (sizes.total == 0) {
            ratio = defaultRatio;
        } else {
            const unsigned char read = static_cast<unsigned char>(sizes.read * 100u / sizes.total);
            const unsigned char write = static_cast<unsigned char>(sizes.write * 100u / sizes.total);
            ratio = RatioText(Common::RoundToNearestFive(read), Common::RoundToNearestFive(write));
        }
    } else {
        ratio = RatioText(100, 0);
    }
    Core::AttributePublisher::Publish(controller, Attribute(ATTR_NAME_CACHE_RATIO, ratio), false);
}

}  // namespace Operations
