/*
 * Publishes controller capability flags for split cache, battery-less write cache, SMR
 * virtualization, drive erase and sanitize, rebuild and parity initialization, and the requery
 * command. Each public function takes the identify reply and the feature pages reply and picks one
 * source by pagesAvailable. When pages are available it reads the data bytes of a numbered page
 * and subpage; otherwise it reads bits of identify bytes and extended identify words. Flags tied
 * to RAID are published only when the controller reports RAID features, and some are further gated
 * by a build-wide switch or the controller's OEM id.
 */
#include "velk/operations/controller/SplitCacheEraseCommandFlags.h"

#include <string>

#include "velk/operations/controller/ExtendedIdentifyWords.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/RaidCapabilities.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/identity/CacheProductData.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Identify fields read without feature pages.
constexpr std::size_t kDriveEraseByte = 118;  // bit 0 supported, bit 1 enabled
// Read as a four-byte little-endian word, so bit 27 lies in byte 187.
constexpr std::size_t kFeatureWord = 184;     // bit 27 write cache without battery

// Bit of data byte k of a page, when the page carries that byte.
bool PageBit(const FeaturePageData& page, std::size_t k, unsigned bit)
{
    return page.Covers(k) && Bit(page.Byte(k), bit);
}

// Filled by one of the two readers; fields a reader does not set stay false.
struct EraseAndRebuildFacts {
    bool sensor = false;
    bool controllerSanitize = false;
    bool logicalDriveErase = false;
    bool modifyRebuildMode = false;
    bool rollback = false;
    bool rapidParityInitialization = false;
    bool enhancedRapidParityInitialization = false;
    bool rapidRebuild = false;
    bool allRaidCandidate = false;
    bool driveEraseEnabled = false;
    bool driveEraseSupported = false;
};

// Page 4/1, and page 4/2 with what it publishes at once.
EraseAndRebuildFacts FactsFromPages(Schema::ArrayController& controller,
                                    const Schema::ArrayController::FeaturePagesReply& featurePages)
{
    EraseAndRebuildFacts facts;
    const FeaturePageData support(featurePages, 4, 1);
    // Every page 4/1 fact, including the sensor and erase enablement from bytes 1 and 2, is read
    // only when byte 0 is present.
    if (support.Covers(0)) {
        const uint8_t b = support.Byte(0);
        facts.rapidParityInitialization = Bit(b, 1);
        facts.enhancedRapidParityInitialization = Bit(b, 1);
        facts.allRaidCandidate = Bit(b, 1);
        facts.controllerSanitize = Bit(b, 2);
        facts.modifyRebuildMode = Bit(b, 3);
        facts.logicalDriveErase = Bit(b, 4);
        facts.rapidRebuild = Bit(b, 5);
        facts.rollback = Bit(b, 6);
        facts.driveEraseSupported = Bit(b, 7);
        facts.sensor = PageBit(support, 1, 1);
        facts.driveEraseEnabled = PageBit(support, 2, 0);
    }
    // A page's sanitize bit counts only when the sanitize switch is nonzero, as on the identify
    // path.
    facts.controllerSanitize = facts.controllerSanitize && SanitizeSupportSwitch != 0;

    const FeaturePageData placement(featurePages, 4, 2);
    // These three flags are published here only when page 4/2 exists, before the RAID-features
    // check of PublishEraseAndRebuildFlags. A controller without RAID features thus gets them only
    // on this path, and one with RAID features gets the same values twice.
    if (placement.Found()) {
        PublishFlag(controller, ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED, facts.controllerSanitize);
        PublishFlag(controller, ATTR_NAME_DRIVE_ERASE_ENABLED, facts.driveEraseEnabled);
        PublishFlag(controller, ATTR_NAME_DRIVE_ERASE_SUPPORTED, facts.driveEraseSupported);
        // The RAID, HBA and mixed placement bits of bytes 0 and 1 are each published only when the
        // page covers that byte.
        if (placement.Covers(0)) {
            const uint8_t b = placement.Byte(0);
            PublishFlag(controller, ATTR_NAME_DRIVE_ERASE_ON_RAID, Bit(b, 0));
            PublishFlag(controller, ATTR_NAME_DRIVE_ERASE_ON_HBA, Bit(b, 1));
            PublishFlag(controller, ATTR_NAME_DRIVE_ERASE_ON_MIXED, Bit(b, 2));
        }
        if (placement.Covers(1)) {
            const uint8_t b = placement.Byte(1);
            PublishFlag(controller, ATTR_NAME_SANITIZE_ON_RAID, Bit(b, 0));
            PublishFlag(controller, ATTR_NAME_SANITIZE_ON_HBA, Bit(b, 1));
            PublishFlag(controller, ATTR_NAME_SANITIZE_ON_MIXED, Bit(b, 2));
        }
    }
    return facts;
}

EraseAndRebuildFacts FactsFromIdentify(const Schema::ArrayController::IdentifyReply& identify)
{
    EraseAndRebuildFacts facts;
    const uint32_t flags = ExtendedFeatureWord286(identify);
    const uint32_t features = ExtendedFeatureWord268(identify);
    // The word 286 facts need an extended identify longer than 286; otherwise they stay false.
    if (IsExtendedIdentifyLengthAbove286(identify)) {
        facts.sensor = Bit(flags, 17);
        facts.controllerSanitize = Bit(flags, 11) && SanitizeSupportSwitch != 0;
        // Logical drive erase is reported as the inverse of bit 6.
        facts.logicalDriveErase = !Bit(flags, 6);
        facts.modifyRebuildMode = Bit(flags, 10);
        facts.allRaidCandidate = Bit(flags, 18);
    }
    facts.rapidParityInitialization = Bit(features, 16);
    facts.enhancedRapidParityInitialization = Bit(features, 23);
    facts.rapidRebuild = Bit(features, 29);
    facts.rollback = Bit(features, 22);
    const uint8_t erase = ReplyByte(identify, kDriveEraseByte);
    facts.driveEraseEnabled = Bit(erase, 1);
    facts.driveEraseSupported = Bit(erase, 0);
    return facts;
}

}  // namespace

void PublishSplitCacheFlags(Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply& identify,
                            const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable)
{
    bool split = false;
    bool readAllocationError = false;
    bool backupPower = false;
    if (pagesAvailable != 0) {
        const FeaturePageData page(featurePages, 1, 1);
        if (page.Covers(0)) {
            const uint8_t b = page.Byte(0);
            split = Bit(b, 1);
            // A read allocation error needs both bit 0 and the split bit.
            readAllocationError = Bit(b, 0) && Bit(b, 1);
            backupPower = Bit(b, 4);
        }
    } else {
        // The identify path has no backup-power bit, so that flag stays false here.
        const uint32_t features = ExtendedFeatureWord268(identify);
        split = Bit(features, 13);
        readAllocationError = Bit(features, 13) && Bit(features, 26);
    }
    // Published only when true; a false value leaves any earlier attribute as it was.
    if (readAllocationError) PublishFlag(controller, ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR, true);
    // Split cache is published only with RAID features, while the backup-power flag is always
    // published.
    if (controller.AreRaidFeaturesReported()) PublishFlag(controller, ATTR_NAME_HAS_SPLITCACHE, split);
    PublishFlag(controller, ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED, backupPower);
}

void PublishNoBatteryWriteCacheFlag(Schema::ArrayController& controller,
                                    const Schema::ArrayController::IdentifyReply& identify,
                                    const Schema::ArrayController::FeaturePagesReply& featurePages,
                                    uint8_t pagesAvailable)
{
    const bool supported = pagesAvailable != 0 ? PageBit(FeaturePageData(featurePages, 3, 1), 0, 0)
                                               : Bit(ReplyWord(identify, kFeatureWord), 27);
    PublishFlag(controller, ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE, supported);
}

void PublishSmrVirtualizationFlag(Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply&,
                                  const Schema::ArrayController::FeaturePagesReply& featurePages,
                                  uint8_t pagesAvailable)
{
    // The identify reply is ignored: without feature pages, SMR virtualization is always published
    // as false.
    const bool supported = pagesAvailable != 0 && PageBit(FeaturePageData(featurePages, 11, 1), 0, 0);
    PublishFlag(controller, ATTR_NAME_SMR_VIRTUALIZATION_SUPPORTED, supported);
}

void PublishEraseAndRebuildFlags(Schema::ArrayController& controller,
                                 const Schema::ArrayController::IdentifyReply& identify,
                                 const Schema::ArrayController::FeaturePagesReply& featurePages,
                                 uint8_t pagesAvailable)
{
    const EraseAndRebuildFacts facts =
        pagesAvailable != 0 ? FactsFromPages(controller, featurePages) : FactsFromIdentify(identify);
    // The all-RAID parity initialization flag needs both the candidate bit and a matching
    // controller OEM id.
    const bool allRaid =
        facts.allRaidCandidate &&
        controller.HasAttributeValue(ATTR_NAME_CONTROLLER_OEM_ID, ATTR_VALUE_CONTROLLER_OEM_ID_CISCO);
    // The sensor flag is published before the RAID-features check, so every controller gets it.
    PublishFlag(controller, ATTR_NAME_BMIC_SENSOR_SUPPORTED, facts.sensor);
    if (!controller.AreRaidFeaturesReported()) return;
    PublishFlag(controller, ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED, facts.controllerSanitize);
    PublishFlag(controller, ATTR_NAME_LOGICAL_DRIVE_ERASE_SUPPORTED, facts.logicalDriveErase);
    PublishFlag(controller, ATTR_NAME_MODIFY_REBUILD_MODE_SUPPORTED, facts.modifyRebuildMode);
    PublishFlag(controller, ATTR_NAME_IS_ROLLBACK_SUPPORTED, facts.rollback);
    PublishFlag(controller, ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED, facts.rapidParityInitialization);
    PublishFlag(controller, ATTR_NAME_ENHANCED_RPI_SUPPORTED, facts.enhancedRapidParityInitialization);
    PublishFlag(controller, ATTR_NAME_RAPID_REBUILD_SUPPORTED, facts.rapidRebuild);
    PublishFlag(controller, ATTR_NAME_ALL_RAID_RPI_SUPPORTED, allRaid);
    PublishFlag(controller, ATTR_NAME_DRIVE_ERASE_ENABLED, facts.driveEraseEnabled);
    PublishFlag(controller, ATTR_NAME_DRIVE_ERASE_SUPPORTED, facts.driveEraseSupported);
}

void PublishRequeryCommandFlag(Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply&,
                               const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable)
{
    bool supported = false;
    if (pagesAvailable != 0) {
        // With pages, data byte 1 bit 0 of page 14/2 decides alone; the name and version rules
        // below apply only without pages.
        supported = PageBit(FeaturePageData(featurePages, 14, 2), 1, 0);
    } else {
        // When neither searched text is in the controller name, the flag falls to the family and
        // version test.
        const std::string name = controller.GetAttributeText(ATTR_NAME_CONTROLLER_NAME);
        if (name.find("ATTR_VALUE_CONTROLLER_NAME_FENDRIC_") != std::string::npos ||
            name.find(RequeryCommandController) != std::string::npos) {
            supported = true;
        } else if (controller.HasAttribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY) &&
                   controller.HasAttribute(ATTR_NAME_FIRMWARE_VERSION)) {
            supported = controller.GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY)
                                .find(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY) != std::string::npos &&
                        FirmwareVersionNumber(controller.GetAttributeText(ATTR_NAME_FIRMWARE_VERSION)) >=
                            FirmwareVersionNumber(ToskaryRequeryMinimumVersion);
        }
    }
    PublishFlag(controller, ATTR_NAME_REQUERY_COMMAND_SUPPORTED, supported);
}

}  // namespace Operations
