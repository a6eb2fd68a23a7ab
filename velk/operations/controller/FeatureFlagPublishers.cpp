/*
 * Publishes controller capability flags from either a feature page or identify fields. A nonzero
 * pagesAvailable selects the page; zero selects the identify bits and the two extended words. Each
 * publisher settles its booleans first, then hands them to PublishFlag, so most flags are
 * published as true or false rather than left out. The exceptions are the signed-firmware pair,
 * which needs the page, and the flags gated on the controller reporting RAID features. None of
 * these functions sends a command; they read replies the caller already holds.
 */
#include "velk/operations/controller/FeatureFlagPublishers.h"

#include "velk/core/AttributeValue.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ExtendedIdentifyWords.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/identity/VodControllerModel.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Identify fields read on controllers without feature pages.
constexpr std::size_t kControllerFlagsByte = 41;   // bit 1: diagnostic mode
constexpr std::size_t kVodAceByte = 118;           // bits 2-5
constexpr std::size_t kDomainByte = 119;           // bits 6-7
constexpr std::size_t kLunFeatureByte = 122;       // bits 2-5
// A 32-bit word read with ReplyWord, unlike the single bytes above.
constexpr std::size_t kFeatureWord = 184;

// The text of the default port rate limit code; empty for a code it does not know.
std::string PortRateLimitText(uint8_t code)
{
    // Only codes 0 and 8 to 12 have a text. Code 10 gives the 6G value, while 7 or 13 fall to the
    // default.
    switch (code) {
    case 0: return ATTR_VALUE_CONTROLLER_PORT_RATE_LIMIT_DEFAULT_NOT_SET;
    case 8: return ATTR_VALUE_CONTROLLER_PORT_RATE_LIMIT_DEFAULT_1G;
    case 9: return ATTR_VALUE_CONTROLLER_PORT_RATE_LIMIT_DEFAULT_3G;
    case 10: return ATTR_VALUE_CONTROLLER_PORT_RATE_LIMIT_DEFAULT_6G;
    case 11: return ATTR_VALUE_CONTROLLER_PORT_RATE_LIMIT_DEFAULT_12G;
    case 12: return ATTR_VALUE_CONTROLLER_PORT_RATE_LIMIT_DEFAULT_24G;
    default: return "";
    }
}

}  // namespace

void PublishPortAndDomainFlags(Schema::ArrayController& controller,
                               const Schema::ArrayController::IdentifyReply& identify,
                               const Schema::ArrayController::FeaturePagesReply& featurePages,
                               uint8_t pagesAvailable)
{
    // Both branches assign all seven of these. Only rateLimit starts false, because the identify
    // branch has no bit for it, so without pages the rate limit is never supported.
    bool dualDomainSupported, dualDomainEnabled, multiPath, zoning, longConnectorNames, rightPhys, longBoxName;
    bool rateLimit = false;
    // Built before the branch because bytes 2 and 3 are read again after it, for the rate-limit
    // default and bitmap.
    const FeaturePageData page(featurePages, 5, 1);
    if (pagesAvailable != 0) {
        const uint8_t first = page.Byte(0);
        const uint8_t second = page.Byte(1);
        // On the page one bit stands for dual domain supported, dual domain enabled and multipath
        // together; identify keeps them in three separate bits.
        dualDomainSupported = dualDomainEnabled = multiPath = Bit(first, 0);
        zoning = Bit(first, 1);
        longConnectorNames = Bit(first, 3);
        rightPhys = Bit(first, 4);
        longBoxName = Bit(second, 0);
        rateLimit = Bit(second, 1);
    } else {
        // This fallback reads domain bits 6 and 7 of byte 119, feature-word bits 17 and 19, and
        // three bits of the word at 286. That word is 0 when the extended identify is not valid,
        // which clears those three flags.
        const uint8_t domain = ReplyByte(identify, kDomainByte);
        const uint32_t features = ReplyWord(identify, kFeatureWord);
        const uint32_t extended = ExtendedFeatureWord286(identify);
        dualDomainSupported = Bit(domain, 6);
        dualDomainEnabled = Bit(domain, 7);
        multiPath = Bit(features, 17);
        zoning = Bit(features, 19);
        longConnectorNames = Bit(extended, 15);
        rightPhys = Bit(extended, 4);
        longBoxName = Bit(extended, 25);
    }
    PublishFlag(controller, ATTR_NAME_DUAL_DOMAIN_SUPPORTED, dualDomainSupported);
    PublishFlag(controller, ATTR_NAME_DUAL_DOMAIN_ENABLED, dualDomainEnabled);
    PublishFlag(controller, ATTR_NAME_MULTI_PATH_SUPPORTED, multiPath);
    PublishFlag(controller, ATTR_NAME_ZONING_ENABLED, zoning);
    PublishFlag(controller, ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED, longConnectorNames);
    PublishFlag(controller, ATTR_NAME_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED, rightPhys);
    PublishFlag(controller, ATTR_NAME_LONG_BOX_CONNECTOR_NAME_SUPPORTED, longBoxName);
    PublishFlag(controller, ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED, rateLimit);
    // The default and bitmap appear only when the rate limit is supported. That needs a feature
    // page, so they are never published from identify data.
    if (!rateLimit) return;
    // A default the page does not cover reads as not set, its bitmap as 0.
    controller.AddAttribute(Attribute(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_DEFAULT, PortRateLimitText(page.Byte(2))));
    // The bitmap byte is widened to unsigned int so it is stored as a number, not a character.
    controller.AddAttribute(
        Attribute(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_BITMAP, Core::AttributeValue(static_cast<unsigned int>(page.Byte(3)))));
}

void PublishIOBypassFlags(Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply& identify,
                          const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable)
{
    // Both flags are worked out before the RAID check below, but are published only when it
    // passes.
    bool latencyScheduler, ioBypass;
    if (pagesAvailable != 0) {
        const uint8_t first = FeaturePageData(featurePages, 8, 1).Byte(0);
        latencyScheduler = Bit(first, 0);
        ioBypass = Bit(first, 1);
    } else {
        const uint32_t extended = ExtendedFeatureWord268(identify);
        latencyScheduler = Bit(extended, 30);
        // On the identify path, I/O bypass also needs FerrowSupportSwitch to be nonzero; with
        // feature pages the page bit alone decides.
        ioBypass = Bit(extended, 17) && FerrowSupportSwitch != 0;
    }
    if (!controller.AreRaidFeaturesReported()) return;
    PublishFlag(controller, ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED, latencyScheduler);
    PublishFlag(controller, ATTR_NAME_IO_BYPASS_SUPPORTED, ioBypass);
}

void PublishFirmwareFeatureFlags(Schema::ArrayController& controller,
                                 const Schema::ArrayController::IdentifyReply& identify,
                                 const Schema::ArrayController::FeaturePagesReply& featurePages,
                                 uint8_t pagesAvailable)
{
    const bool pages = pagesAvailable != 0;
    // These bytes are read even without pages; each use below tests pages first, so they matter
    // only on the page path.
    const FeaturePageData page(featurePages, 12, 1);
    const uint8_t first = page.Byte(0), second = page.Byte(1), third = page.Byte(2), fourth = page.Byte(3);
    // Only the page tells whether signed firmware is required; without it an
    // earlier value stays.
    if (pages) {
        PublishFlag(controller, ATTR_NAME_SIGNED_FIRMWARE_BYPASS, Bit(third, 0));
        PublishFlag(controller, ATTR_NAME_SIGNED_FIRMWARE_REQUIRED, Bit(second, 5));
    }
    if (controller.AreRaidFeaturesReported()) {
        struct Flag {
            const char* name;
            bool value;
        };
        const uint8_t vodAce = ReplyByte(identify, kVodAceByte);
        const uint8_t lun = ReplyByte(identify, kLunFeatureByte);
        // When the controller name equals VodControllerName, the identify path reports VOD as
        // supported and enabled whatever byte 118 says.
        const bool vodModel = controller.GetAttributeText(ATTR_NAME_CONTROLLER_NAME) == VodControllerName;
        // On the page, VOD and ACE each have one bit for both supported and enabled. Move-LUN and
        // LUN profiling split "supported" into the second byte and "enabled" into the third.
        const Flag flags[] = {
            {ATTR_NAME_VOD_SUPPORTED, pages ? Bit(second, 0) : vodModel || Bit(vodAce, 2)},
            {ATTR_NAME_VOD_ENABLED, pages ? Bit(second, 0) : vodModel || Bit(vodAce, 3)},
            {ATTR_NAME_ACE_SUPPORTED, pages ? Bit(second, 1) : Bit(vodAce, 4)},
            {ATTR_NAME_ACE_ENABLED, pages ? Bit(second, 1) : Bit(vodAce, 5)},
            {ATTR_NAME_MOVE_LUN_SUPPORTED, pages ? Bit(second, 3) : Bit(lun, 2)},
            {ATTR_NAME_MOVE_LUN_ENABLED, pages ? Bit(third, 1) : Bit(lun, 3)},
            {ATTR_NAME_LUN_PROFILING_SUPPORTED, pages ? Bit(second, 4) : Bit(lun, 4)},
            {ATTR_NAME_LUN_PROFILING_ENABLED, pages ? Bit(third, 2) : Bit(lun, 5)},
            {ATTR_NAME_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL,
             pages ? Bit(first, 4) : Bit(ExtendedFeatureWord268(identify), 4)},
        };
        for (const Flag& flag : flags) PublishFlag(controller, flag.name, flag.value);
    }
    // The word is read only without pages; on the page path every use below takes the page bit
    // instead, so the 0 is never used.
    const uint32_t extended = pages ? 0 : ExtendedFeatureWord286(identify);
    // Diagnostic mode is bit 0 of the page's first byte, or bit 1 of identify byte 41.
    PublishFlag(controller, ATTR_NAME_DIAGNOSTIC_MODE_ENABLED,
                pages ? Bit(first, 0) : Bit(ReplyByte(identify, kControllerFlagsByte), 1));
    PublishFlag(controller, ATTR_NAME_DCACHE_ERROR_HANDLING_SUPPORTED, pages ? Bit(second, 6) : Bit(extended, 20));
    PublishFlag(controller, ATTR_NAME_ICACHE_ERROR_HANDLING_SUPPORTED, pages ? Bit(second, 7) : Bit(extended, 21));
    // These three exist only on the page; without pages they are published false.
    PublishFlag(controller, ATTR_NAME_CLEAR_NVRAM_SUPPORTED, pages && Bit(fourth, 0));
    PublishFlag(controller, ATTR_NAME_FAMILY_ID_SUPPORTED, pages && Bit(fourth, 1));
    PublishFlag(controller, ATTR_NAME_MISSING_DRIVE_COUNT_SUPPORTED, pages && Bit(fourth, 2));
}

void PublishConnectorModeFlags(Schema::ArrayController& controller,
                               const Schema::ArrayController::IdentifyReply& /*identify*/,
                               const Schema::ArrayController::FeaturePagesReply& featurePages,
                               uint8_t pagesAvailable)
{
    // With no feature pages the byte is 0, so both flags below are published false; the identify
    // reply is not read at all.
    const uint8_t first = pagesAvailable != 0 ? FeaturePageData(featurePages, 14, 5).Byte(0) : 0;
    PublishFlag(controller, ATTR_NAME_CONNECTOR_MODE_RUNTIME_CHANGE_SUPPORTED, Bit(first, 0));
    PublishFlag(controller, ATTR_NAME_NOTIFY_DRIVER_ON_EVENT_SUPPORTED, Bit(first, 1));
}

}  // namespace Operations
