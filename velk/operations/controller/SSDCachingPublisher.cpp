/*
 * Publishes a controller's SSD caching attributes from one of two sources: the caching feature
 * page when feature pages are available, otherwise fixed identify bytes. Both readers fill the
 * same CachingCapability, so PublishSSDCachingInfo publishes alike whichever source was used. It
 * then reads the cache RAM information with a command of its own. Last, it publishes the strip and
 * stripe size limits, taken from the page or from fixed defaults. Nothing is published when the
 * controller does not report RAID features.
 */
#include "velk/operations/controller/SSDCachingPublisher.h"

#include <array>

#include "velk/commands/NamedControllerCommands.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Identify fields read without feature pages.
constexpr std::size_t kCachingByte = 124;  // bit 0 supported, bits 1-4 RAID levels, bit 7 enabled
// Read only when caching is supported; the RAID level bits count only when this version is above
// 1.
constexpr std::size_t kVersionByte = 125;

// Cache RAM information: the information's length, the memory used and
// available, then algorithm entries of seven bytes.
constexpr std::size_t kInformationLength = 0;
constexpr std::size_t kMemoryUsed = 3;
constexpr std::size_t kMemoryAvailable = 7;
constexpr std::size_t kFirstAlgorithm = 11;
constexpr std::size_t kAlgorithmSize = 7;
constexpr std::size_t kAlgorithmsRead = 4;
// The share of the information length taken by the memory fields: a length of 37 gives (37 - 9) /
// 7 = 4 entries, a length of 30 gives 3, and a length below 9 gives none.
constexpr uint16_t kLengthBeforeAlgorithms = 9;

// The six fields of each algorithm entry, in entry order.
constexpr std::array<std::array<const char*, 6>, kAlgorithmsRead> kAlgorithmNames = {{
    {ATTR_NAME_SSD_CACHING_ALGO0_TYPE, ATTR_NAME_SSD_CACHING_ALGO0_BYTES_PER_CACHE_LINE,
     ATTR_NAME_SSD_CACHING_ALGO0_FIXED_HEADER_SIZE, ATTR_NAME_SSD_CACHING_ALGO0_DATAVOLS_PER_CACHEVOL,
     ATTR_NAME_SSD_CACHING_ALGO0_MAXCACHEVOL_BITS, ATTR_NAME_SSD_CACHING_ALGO0_MAXDATAVOL_BITS},
    {ATTR_NAME_SSD_CACHING_ALGO1_TYPE, ATTR_NAME_SSD_CACHING_ALGO1_BYTES_PER_CACHE_LINE,
     ATTR_NAME_SSD_CACHING_ALGO1_FIXED_HEADER_SIZE, ATTR_NAME_SSD_CACHING_ALGO1_DATAVOLS_PER_CACHEVOL,
     ATTR_NAME_SSD_CACHING_ALGO1_MAXCACHEVOL_BITS, ATTR_NAME_SSD_CACHING_ALGO1_MAXDATAVOL_BITS},
    {ATTR_NAME_SSD_CACHING_ALGO2_TYPE, ATTR_NAME_SSD_CACHING_ALGO2_BYTES_PER_CACHE_LINE,
     ATTR_NAME_SSD_CACHING_ALGO2_FIXED_HEADER_SIZE, ATTR_NAME_SSD_CACHING_ALGO2_DATAVOLS_PER_CACHEVOL,
     ATTR_NAME_SSD_CACHING_ALGO2_MAXCACHEVOL_BITS, ATTR_NAME_SSD_CACHING_ALGO2_MAXDATAVOL_BITS},
    {ATTR_NAME_SSD_CACHING_ALGO3_TYPE, ATTR_NAME_SSD_CACHING_ALGO3_BYTES_PER_CACHE_LINE,
     ATTR_NAME_SSD_CACHING_ALGO3_FIXED_HEADER_SIZE, ATTR_NAME_SSD_CACHING_ALGO3_DATAVOLS_PER_CACHEVOL,
     ATTR_NAME_SSD_CACHING_ALGO3_MAXCACHEVOL_BITS, ATTR_NAME_SSD_CACHING_ALGO3_MAXDATAVOL_BITS},
}};

constexpr std::array<const char*, 4> kSizeLimitNames = {
    ATTR_NAME_SSD_CACHING_MAX_STRIP_SIZE_KB, ATTR_NAME_SSD_CACHING_MIN_STRIP_SIZE_KB,
    ATTR_NAME_SSD_CACHING_MAX_STRIPE_SIZE_KB, ATTR_NAME_SSD_CACHING_MIN_STRIPE_SIZE_KB};
// Published in the order of kSizeLimitNames when the page carries no limits, which is always the
// case on the identify path.
constexpr std::array<int, 4> kDefaultSizeLimits = {64, 8, 64, 64};

// Starts all false and zero, so a field a reader leaves untouched publishes as unsupported or 0.
struct CachingCapability {
    bool supported = false;
    bool enabled = false;
    uint8_t version = 0;
    bool raid1 = false, raid5 = false, raid6 = false, raid5WriteBack = false;
    bool hasSizeLimits = false;
    std::array<uint32_t, 4> sizeLimits{};
};

CachingCapability FromPage(const Schema::ArrayController::FeaturePagesReply& featurePages)
{
    CachingCapability capability;
    const FeaturePageData page(featurePages, 1, 2);
    // Support is bit 5 of data byte 0, and the RAID levels are bits 1 to 4 of the same byte; a
    // page too short for a byte leaves its flag false.
    capability.supported = page.Covers(0) && Bit(page.Byte(0), 5);
    capability.enabled = page.Covers(1) && Bit(page.Byte(1), 0);
    if (capability.supported) {
        const uint8_t levels = page.Byte(0);
        capability.version = page.Covers(2) ? page.Byte(2) : 0;
        capability.raid1 = Bit(levels, 1);
        capability.raid5 = Bit(levels, 2);
        capability.raid6 = Bit(levels, 3);
        capability.raid5WriteBack = Bit(levels, 4);
    }
    // The limits sit at data bytes 3, 7, 11 and 15; bytes past the page's
    // data read as 0.
    if (page.Covers(15)) {
        capability.hasSizeLimits = true;
        for (std::size_t i = 0; i < capability.sizeLimits.size(); ++i) capability.sizeLimits[i] = page.Word(3 + 4 * i);
    }
    return capability;
}

CachingCapability FromIdentify(const Schema::ArrayController::IdentifyReply& identify)
{
    CachingCapability capability;
    const uint8_t caching = ReplyByte(identify, kCachingByte);
    capability.supported = Bit(caching, 0);
    capability.enabled = Bit(caching, 7);
    if (capability.supported) {
        capability.version = ReplyByte(identify, kVersionByte);
        // A version of 0 or 1 publishes every RAID level as false even when its bit is set.
        const bool levelsReported = capability.version > 1;
        capability.raid1 = levelsReported && Bit(caching, 1);
        capability.raid5 = levelsReported && Bit(caching, 2);
        capability.raid6 = levelsReported && Bit(caching, 3);
        capability.raid5WriteBack = levelsReported && Bit(caching, 4);
    }
    return capability;
}

// Memory and algorithms from the cache RAM information; an entry that does
// not lie wholly inside the reply is not read.
void PublishCacheRam(Schema::ArrayController& controller, const Common::copy_ptr<ControllerRecord<512>>& reply)
{
    controller.AddAttribute(Attribute(ATTR_NAME_SSD_CACHING_MEMORY_AVAILABLE, ReplyWord(reply, kMemoryAvailable)));
    controller.AddAttribute(Attribute(ATTR_NAME_SSD_CACHING_MEMORY_USED, ReplyWord(reply, kMemoryUsed)));
    const uint16_t length = ReplyShort(reply, kInformationLength);
    // The comparison keeps the unsigned subtraction from wrapping for lengths below 9.
    const std::size_t entries = length < kLengthBeforeAlgorithms ? 0 : (length - kLengthBeforeAlgorithms) / kAlgorithmSize;
    for (std::size_t k = 0; k < entries && k < kAlgorithmsRead; ++k) {
        const std::size_t at = kFirstAlgorithm + kAlgorithmSize * k;
        // Entry k spans bytes 11 + 7k to 17 + 7k; an entry that runs past the reply ends the loop,
        // and later entries are not read.
        if (at + kAlgorithmSize > reply.byte_size()) break;
        const std::array<const char*, 6>& names = kAlgorithmNames[k];
        controller.AddAttribute(Attribute(names[0], ReplyByte(reply, at)));
        controller.AddAttribute(Attribute(names[1], ReplyByte(reply, at + 1)));
        controller.AddAttribute(Attribute(names[2], ReplyShort(reply, at + 2)));
        controller.AddAttribute(Attribute(names[3], ReplyByte(reply, at + 4)));
        controller.AddAttribute(Attribute(names[4], ReplyByte(reply, at + 5)));
        controller.AddAttribute(Attribute(names[5], ReplyByte(reply, at + 6)));
    }
}

}  // namespace

void PublishSSDCachingInfo(Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply& identify,
                           const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable)
{
    if (!controller.AreRaidFeaturesReported()) return;
    // When feature pages are available they are the only source; identify bytes are not consulted
    // even if the caching page is missing, which then yields an unsupported capability.
    const CachingCapability capability = pagesAvailable != 0 ? FromPage(featurePages) : FromIdentify(identify);
    // The build-wide switch can suppress support, while enablement below is still published from
    // the reply.
    const bool supported = capability.supported && BriscaSupportSwitch != 0;
    PublishFlag(controller, ATTR_NAME_SSD_CACHING_SUPPORTED, supported);
    PublishFlag(controller, ATTR_NAME_SSD_CACHING_ENABLED, capability.enabled);
    if (!supported) return;

    controller.AddAttribute(Attribute(ATTR_NAME_SSD_CACHING_VERSION, capability.version));
    PublishFlag(controller, ATTR_NAME_SSD_CACHING_RAID1_RAID10_ENABLED, capability.raid1);
    PublishFlag(controller, ATTR_NAME_SSD_CACHING_RAID5_RAID50_ENABLED, capability.raid5);
    PublishFlag(controller, ATTR_NAME_SSD_CACHING_RAID6_RAID60_ENABLED, capability.raid6);
    PublishFlag(controller, ATTR_NAME_SSD_CACHING_RAID5_WRITEBACK_ENABLED, capability.raid5WriteBack);

    SenseControllerCacheRamInfo cacheRam(0);
    Core::OperationReturn scratch(ATTR_VALUE_STATUS_SUCCESS);
    // The command's status goes only into a local result that is then dropped. When the send or
    // the status fails, memory and algorithms are not published, yet the size limits below still
    // are.
    if (SendCommandAndPublishStatus(cacheRam, controller, scratch) && scratch.IsSuccess()) {
        PublishCacheRam(controller, cacheRam.GetBuffer());
    }

    // Each limit comes from the page when it carried data byte 15, else from the default at the
    // same index: max strip 64, min strip 8, max and min stripe 64.
    for (std::size_t i = 0; i < kSizeLimitNames.size(); ++i) {
        controller.AddAttribute(capability.hasSizeLimits ? Attribute(kSizeLimitNames[i], capability.sizeLimits[i])
                                                         : Attribute(kSizeLimitNames[i], kDefaultSizeLimits[i]));
    }
}

}  // namespace Operations
