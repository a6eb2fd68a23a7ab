/*
 * Publishes the software-RAID, RAID feature, power-mode and drive-support flags of a controller.
 * Each reads a controller feature page when pagesAvailable is nonzero, and IDENTIFY CONTROLLER
 * bytes and words otherwise. The RAID feature publisher reads the software-RAID flag on its
 * identify path, so the software-RAID publisher must run first. The power-mode publisher also
 * sends GET TOTAL BOARD POWER and GET POWER MODE, each with its own result, so one failed command
 * does not stop the other or the rest. Each branch lists its flags in a Flag table and publishes
 * them in one loop.
 */
#include "velk/operations/controller/DrivePowerRaidFlagPublishers.h"

#include "velk/commands/NamedControllerCommands.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/PowerModeValue.h"
#include "velk/operations/controller/ExtendedIdentifyWords.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Identify fields read on controllers without feature pages.
constexpr std::size_t kQvrByte = 117;
constexpr std::size_t kSplitMirrorByte = 118;     // bits 6-7
constexpr std::size_t kRaid5060Byte = 119;        // bits 2-5
constexpr std::size_t kOnlineSplitByte = 122;     // bits 6-7
constexpr std::size_t kNwayByte = 123;            // bits 0-1
constexpr std::size_t kPowerModeByte = 128;
constexpr std::size_t kFeatureWord = 184;

// GET POWER MODE asks for the current modes with this selector.
constexpr uint32_t kPowerModeSelector = 1;
// A board power reading of all ones is published as 0.
constexpr uint32_t kBoardPowerNotAvailable = 0xFFFFFFFFu;

// Pairs an attribute name with its value so each branch can publish its flags from one table.
struct Flag {
    const char* name;
    bool value;
};

// Why the controller asks for a reboot, from the warning flags of GET POWER
// MODE: bit 0 reboot, bit 6 cold reboot, bit 4 for power savings, bit 5 for
// performance.
std::string RebootWarningText(uint32_t flags)
{
    // Without bit 0 or bit 6, no reboot is needed. Savings is checked before performance, and bit
    // 6 picks the cold variant. For example, 0x31 gives reboot for power savings, and 0x40 or 0x41
    // gives cold reboot with no reason.
    const bool reboot = Bit(flags, 0), savings = Bit(flags, 4), performance = Bit(flags, 5), cold = Bit(flags, 6);
    if (!reboot && !cold) return ATTR_VALUE_POWER_MODE_WARNING_REBOOT_NOT_REQUIRED;
    if (savings) {
        return cold ? ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_POWER_SAVINGS
                    : ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_POWER_SAVINGS;
    }
    if (performance) {
        return cold ? ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_PERFORMANCE
                    : ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_PERFORMANCE;
    }
    return cold ? ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_NO_REASON
                : ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_NO_REASON;
}

void AddText(Schema::ArrayController& controller, const char* name, const std::string& text)
{
    // An empty text adds no attribute.
    if (!text.empty()) controller.AddAttribute(Attribute(name, text));
}

}  // namespace

void PublishSoftwareRaidFlag(Schema::ArrayController& controller,
                             const Schema::ArrayController::IdentifyReply& identify,
                             const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable)
{
    // With pages, the flag is page 10 subpage 1 byte 0 bit 0; otherwise it is bit 26 of word 184.
    const bool softwareRaid = pagesAvailable != 0 ? Bit(FeaturePageData(featurePages, 10, 1).Byte(0), 0)
                                                  : Bit(ReplyWord(identify, kFeatureWord), 26);
    PublishFlag(controller, ATTR_NAME_IS_SOFTWARE_RAID, softwareRaid);
}

void PublishRaidFeatureFlags(Schema::ArrayController& controller,
                             const Schema::ArrayController::IdentifyReply& identify,
                             const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable)
{
    // Clear-config support is published on both paths, even when RAID features are not reported.
    bool clearConfig;
    if (pagesAvailable != 0) {
        // A page that is absent, or data it does not cover, reads as zeros.
        const FeaturePageData page(featurePages, 2, 1);
        const uint8_t b0 = page.Byte(0), b1 = page.Byte(1), b2 = page.Byte(2), b3 = page.Byte(3);
        const uint32_t word = page.Word(4);
        clearConfig = Bit(b0, 1);
        // Both branches publish the same 18 flag names, so a controller ends up with the same
        // attributes whether or not it has pages.
        if (controller.AreRaidFeaturesReported()) {
            const Flag flags[] = {
                {ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_SUPPORTED, Bit(b1, 2)},
                {ATTR_NAME_ROAMING_SPARES_SUPPORTED, Bit(b2, 0)},
                {ATTR_NAME_FIRMWARE_SUPPORTS_REORDER_COMMAND, Bit(b0, 4)},
                {ATTR_NAME_MPG_SUPPORTED, Bit(b0, 0)},
                {ATTR_NAME_PARITY_RAID_SUPPORTED, Bit(b1, 4)},
                {ATTR_NAME_NWAY_MIRRORING_SUPPORTED, Bit(word, 10)},
                {ATTR_NAME_NWAY_MIRRORING_ENABLED, Bit(b3, 4)},
                {ATTR_NAME_SPLIT_MIRROR_SUPPORTED, Bit(b0, 6)},
                {ATTR_NAME_SPLIT_MIRROR_ENABLED, Bit(b3, 0)},
                {ATTR_NAME_ONLINE_SPLIT_MIRROR_SUPPORTED, Bit(b0, 7)},
                {ATTR_NAME_ONLINE_SPLIT_MIRROR_ENABLED, Bit(b3, 1)},
                {ATTR_NAME_IS_QVR_SUPPORTED, Bit(word, 4)},
                {ATTR_NAME_RAID_50_SUPPORTED, Bit(word, 7)},
                {ATTR_NAME_RAID_50_ENABLED, Bit(b3, 2)},
                {ATTR_NAME_RAID_60_SUPPORTED, Bit(word, 8)},
                {ATTR_NAME_RAID_60_ENABLED, Bit(b3, 3)},
                {ATTR_NAME_4K_RAID_SUPPORTED, Bit(b1, 5)},
                {ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED, Bit(b1, 6)},
            };
            for (const Flag& flag : flags) PublishFlag(controller, flag.name, flag.value);
        }
    } else {
        const uint32_t features = ReplyWord(identify, kFeatureWord);
        const uint32_t extended268 = ExtendedFeatureWord268(identify);
        const uint32_t extended286 = ExtendedFeatureWord286(identify);
        const uint8_t splitMirror = ReplyByte(identify, kSplitMirrorByte);
        const uint8_t onlineSplit = ReplyByte(identify, kOnlineSplitByte);
        const uint8_t raid5060 = ReplyByte(identify, kRaid5060Byte);
        const uint8_t nway = ReplyByte(identify, kNwayByte);
        const uint8_t qvr = ReplyByte(identify, kQvrByte);
        // A software RAID stack splits no mirrors.
        const bool hardware = !controller.IsAttributeTrue(ATTR_NAME_IS_SOFTWARE_RAID);
        clearConfig = Bit(extended286, 3);
        if (controller.AreRaidFeaturesReported()) {
            const Flag flags[] = {
                {ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_SUPPORTED, Bit(extended286, 2)},
                {ATTR_NAME_ROAMING_SPARES_SUPPORTED, Bit(extended268, 18)},
                {ATTR_NAME_FIRMWARE_SUPPORTS_REORDER_COMMAND, Bit(features, 2)},
                {ATTR_NAME_MPG_SUPPORTED, Bit(features, 4)},
                {ATTR_NAME_PARITY_RAID_SUPPORTED, !Bit(features, 0)},
                {ATTR_NAME_NWAY_MIRRORING_SUPPORTED, Bit(nway, 0)},
                {ATTR_NAME_NWAY_MIRRORING_ENABLED, Bit(nway, 1)},
                {ATTR_NAME_SPLIT_MIRROR_SUPPORTED, Bit(splitMirror, 6) && hardware},
                {ATTR_NAME_SPLIT_MIRROR_ENABLED, Bit(splitMirror, 7) && hardware},
                {ATTR_NAME_ONLINE_SPLIT_MIRROR_SUPPORTED, Bit(onlineSplit, 6) && hardware},
                {ATTR_NAME_ONLINE_SPLIT_MIRROR_ENABLED, Bit(onlineSplit, 7) && hardware},
                {ATTR_NAME_IS_QVR_SUPPORTED, qvr >= 192 && qvr <= 201},
                {ATTR_NAME_RAID_50_SUPPORTED, Bit(raid5060, 2)},
                {ATTR_NAME_RAID_50_ENABLED, Bit(raid5060, 3)},
                {ATTR_NAME_RAID_60_SUPPORTED, Bit(raid5060, 4)},
                {ATTR_NAME_RAID_60_ENABLED, Bit(raid5060, 5)},
                {ATTR_NAME_4K_RAID_SUPPORTED, false},
                {ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED, Bit(extended286, 24)},
            };
            for (const Flag& flag : flags) PublishFlag(controller, flag.name, flag.value);
        }
    }
    PublishFlag(controller, ATTR_NAME_CLEAR_CONTROLLER_CONFIG_SUPPORTED, clearConfig);
}

void PublishPowerModes(Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply& identify,
                       const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable)
{
    const bool pages = pagesAvailable != 0;
    bool performant, low, lowAutomated, survivalSupported, survivalEnabled, survivalConfigurable;
    // With pages, modes come from page 9 subpage 1: byte 0 holds the modes and byte 1 the survival
    // bits.
    if (pages) {
        const FeaturePageData page(featurePages, 9, 1);
        const uint8_t modes = page.Byte(0), survival = page.Byte(1);
        performant = Bit(modes, 0);
        low = Bit(modes, 1);
        lowAutomated = Bit(modes, 2);
        survivalSupported = Bit(survival, 0);
        survivalEnabled = Bit(survival, 2);
        // Survival is configurable only when bit 1 is set and bit 2 is clear. For example, 0x06
        // gives enabled but not configurable, and 0x03 gives supported and configurable but not
        // enabled.
        survivalConfigurable = Bit(survival, 1) && !Bit(survival, 2);
    } else {
        const uint8_t modes = ReplyByte(identify, kPowerModeByte);
        performant = Bit(modes, 0);
        low = Bit(modes, 1);
        lowAutomated = Bit(modes, 2);
        // Without pages, survival is both supported and enabled whenever byte 128 is nonzero, and
        // it is never configurable.
        survivalSupported = survivalEnabled = modes != 0;
        survivalConfigurable = false;
    }
    const bool supported = performant || low || lowAutomated;
    PublishFlag(controller, ATTR_NAME_POWER_MODE_SUPPORTED, supported);
    // Both power commands are sent only when at least one power mode is supported.
    if (supported) {
        PublishFlag(controller, ATTR_NAME_POWER_MODE_PERFORMANT_SUPPORTED, performant);
        PublishFlag(controller, ATTR_NAME_POWER_MODE_LOW_SUPPORTED, low);
        PublishFlag(controller, ATTR_NAME_POWER_MODE_LOW_AUTOMATED_SUPPORTED, lowAutomated);

        GetTotalBoardPower boardPower;
        Core::OperationReturn boardPowerResult(ATTR_VALUE_STATUS_SUCCESS);
        SendCommandAndPublishStatus(boardPower, controller, boardPowerResult);
        // The result object, not the call's return value, decides whether the reply is read.
        if (boardPowerResult.IsSuccess()) {
            const uint32_t milliwatts = ReplyWord(boardPower.GetBuffer(), 0);
            controller.AddAttribute(Attribute(ATTR_NAME_POWER_CONSUMPTION,
                                              Core::AttributeValue(milliwatts == kBoardPowerNotAvailable ? 0u : milliwatts)));
        }

        GetPowerMode powerMode;
        powerMode.SetSelector(kPowerModeSelector);
        Core::OperationReturn powerModeResult(ATTR_VALUE_STATUS_SUCCESS);
        SendCommandAndPublishStatus(powerMode, controller, powerModeResult);
        if (powerModeResult.IsSuccess()) {
            // Reply layout: word 0 is the operational mode, word 4 the configured mode, word 8 the
            // warnings, and bit 1 of byte 12 the live survival state.
            const auto& reply = powerMode.GetBuffer();
            AddText(controller, ATTR_NAME_POWER_MODE_CONFIGURED,
                    GetPowerModeValue(static_cast<int>(ReplyWord(reply, 4))));
            AddText(controller, ATTR_NAME_POWER_MODE_OPERATIONAL,
                    GetPowerModeValue(static_cast<int>(ReplyWord(reply, 0))));
            // With pages, the live survival state replaces the page value. Without pages, or when
            // the command fails, the earlier value stands.
            if (survivalSupported && pages) survivalEnabled = Bit(ReplyByte(reply, 12), 1);
            const uint32_t warnings = ReplyWord(reply, 8);
            PublishFlag(controller, ATTR_NAME_POWER_MODE_WARNING_TEMPERATURE, Bit(warnings, 1));
            PublishFlag(controller, ATTR_NAME_POWER_MODE_WARNING_CHANGED_MODE, Bit(warnings, 2));
            PublishFlag(controller, ATTR_NAME_POWER_MODE_WARNING_CHANGED_DRIVE, Bit(warnings, 3));
            controller.AddAttribute(Attribute(ATTR_NAME_POWER_MODE_WARNING_REBOOT, RebootWarningText(warnings)));
        }
    }
    // Survival flags are published even when no power mode is supported.
    PublishFlag(controller, ATTR_NAME_SURVIVAL_MODE_SUPPORTED, survivalSupported);
    if (survivalSupported) {
        PublishFlag(controller, ATTR_NAME_SURVIVAL_MODE_CONFIGURABLE, survivalConfigurable);
        PublishFlag(controller, ATTR_NAME_SURVIVAL_MODE_ENABLED, survivalEnabled);
    }
}

void PublishDriveSupportFlags(Schema::ArrayController& controller,
                              const Schema::ArrayController::IdentifyReply& identify,
                              const Schema::ArrayController::FeaturePagesReply& featurePages,
                              uint8_t pagesAvailable)
{
    // Drive and carrier authentication is reported only when the controller's OEM id equals the
    // XQN value.
    const bool authenticatingMaker =
        controller.GetAttributeText(ATTR_NAME_CONTROLLER_OEM_ID) == ATTR_VALUE_CONTROLLER_OEM_ID_XQN;
    if (pagesAvailable != 0) {
        const FeaturePageData page(featurePages, 6, 1);
        const uint8_t b0 = page.Byte(0), b1 = page.Byte(1), b2 = page.Byte(2);
        // The five flags are published only when page 6 exists. The identify flag below is
        // published anyway and reads false when the page is absent.
        if (page.Found()) {
            const Flag flags[] = {
                {ATTR_NAME_NCQ_SUPPORTED, Bit(b0, 0)},
                {ATTR_NAME_GASGAUGE_SUPPORTED, Bit(b0, 1)},
                {ATTR_NAME_HBA_MODE_LED_SUPPORT, Bit(b1, 0)},
                {ATTR_NAME_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT, Bit(b2, 0) && authenticatingMaker},
                {ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED, Bit(b0, 3)},
            };
            for (const Flag& flag : flags) PublishFlag(controller, flag.name, flag.value);
        }
        PublishFlag(controller, ATTR_NAME_BIT14_MISCFLAGS_ID_PHYS_DRIVE_SUPPORT, Bit(b1, 2));
        return;
    }
    // Without pages, all six flags are published, and the identify-drive flag is always false.
    const uint32_t features = ReplyWord(identify, kFeatureWord);
    const uint32_t extended268 = ExtendedFeatureWord268(identify);
    const uint32_t extended286 = ExtendedFeatureWord286(identify);
    const Flag flags[] = {
        {ATTR_NAME_NCQ_SUPPORTED, Bit(features, 9)},
        {ATTR_NAME_GASGAUGE_SUPPORTED, Bit(extended268, 12)},
        {ATTR_NAME_HBA_MODE_LED_SUPPORT, Bit(extended286, 19)},
        {ATTR_NAME_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT, Bit(extended268, 14) && authenticatingMaker},
        {ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED, Bit(extended268, 9)},
        {ATTR_NAME_BIT14_MISCFLAGS_ID_PHYS_DRIVE_SUPPORT, false},
    };
    for (const Flag& flag : flags) PublishFlag(controller, flag.name, flag.value);
}

}  // namespace Operations
