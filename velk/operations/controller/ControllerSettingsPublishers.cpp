/*
 * Turns the raw replies of a controller read into published settings attributes.
 * PublishControllerSettings reads SENSE CONTROLLER PARAMETERS, and for mixed-mode controllers the
 * port-mode table of SENSE SUBSYSTEM INFORMATION. Many values are gated by support flags that
 * earlier publishers left on the controller, so it must run after them. With no configured logical
 * drives, several settings fall back to a fixed default whatever the reply says.
 * PublishSurfaceAnalysisSettings works alone from SENSE SURFACE STATUS. Both functions remove the
 * attributes they publish conditionally before deciding, so absent values stay absent.
 */
#include "velk/operations/controller/ControllerSettingsPublishers.h"

#include <array>

#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Conversions.h"
#include "velk/core/HexText.h"
#include "velk/core/Map.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/ConfiguredLogicalDriveCount.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ExtendedIdentifyWords.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// SENSE CONTROLLER PARAMETERS.
constexpr std::size_t kPolicyByte = 5;
// Bits of the policy byte at offset 5. kCoalescingOff set means request coalescing is published as
// off.
constexpr uint8_t kInconsistencyRepair = 0x04;
constexpr uint8_t kDegradedPerformance = 0x08;
constexpr uint8_t kInconsistencyEvent = 0x10;
constexpr uint8_t kRaid1WriteBuffering = 0x40;
constexpr uint8_t kCoalescingOff = 0x80;
// Offsets in the parameters reply. kQueueDepth and kLatencyScheduler are read as shorts,
// kEventWord and kValidLength as words, and the rest as single bytes.
constexpr std::size_t kQueueDepth = 6;
constexpr std::size_t kElevatorSortDisabled = 10;
constexpr std::size_t kRebuildPriority = 14;
constexpr std::size_t kExpandPriority = 15;
constexpr std::size_t kPostPromptTimeout = 120;
// The drive flags byte holds the drive write cache, SMART-failure and predictive spare rebuild
// bits.
constexpr std::size_t kDriveFlags = 125;
constexpr uint8_t kDriveWriteCache = 0x01;
constexpr uint8_t kFailSmartDrives = 0x40;
constexpr uint8_t kPredictiveSpareRebuild = 0x80;
constexpr std::size_t kPrimaryBootVolume = 156;
constexpr std::size_t kSecondaryBootVolume = 172;
constexpr std::size_t kBootVolumeSize = 16;
// The valid-length word tells how much of the reply holds data. The rebuild mode byte counts only
// when this word exceeds its offset, 196.
constexpr std::size_t kValidLength = 188;
constexpr std::size_t kRebuildModeByte = 196;
constexpr uint8_t kManualRebuild = 0x04;
// Bits of the event word: bit 5 is right PHYs and bit 14 is driver notification on events.
constexpr std::size_t kEventWord = 200;
constexpr uint32_t kRightPhys = 1u << 5;
constexpr uint32_t kNotifyDriver = 1u << 14;
constexpr std::size_t kLatencyScheduler = 204;
constexpr std::size_t kDataCacheErrorHandling = 256;
constexpr std::size_t kInstructionCacheErrorHandling = 257;

// SENSE SUBSYSTEM INFORMATION: port counts and the mode byte of each port's
// record. Only records inside the 2048-byte reply are read.
constexpr std::size_t kSubsystemInformationSize = 2048;
// The port counts are single bytes. Port i's mode byte sits at the table start plus 32 times i;
// for example, internal port 3 is at 717 + 96 = 813.
constexpr std::size_t kInternalPorts = 492;
constexpr std::size_t kExternalPorts = 493;
constexpr std::size_t kInternalPortModes = 717;
constexpr std::size_t kExternalPortModes = 973;
constexpr std::size_t kPortRecordSize = 32;
// A mode of 255 marks a port with no mode. It also marks "no first mode seen yet" in the scan.
constexpr uint8_t kNoPortMode = 255;

// IDENTIFY CONTROLLER.
constexpr std::size_t kCapabilityWord = 184;
// Bits of word 184: bit 11 set skips all surface-analysis values, and bit 14 set skips the drive
// write cache attribute.
constexpr uint32_t kAlternateSurfaceDelay = 1u << 11;
constexpr uint32_t kDriveWriteCacheNotReported = 1u << 14;
// Bits of the extended feature word at 268.
constexpr uint32_t kRaid1WriteBufferingSupported = 1u << 5;
// The configurable bit is always taken from identify, even when feature pages are available.
constexpr uint32_t kRaid1WriteBufferingConfigurable = 1u << 6;
constexpr uint32_t kPredictiveSpareSupported = 1u << 15;

// Feature page 2, subpage 1.
constexpr uint8_t kRaidFeaturePage = 2;
constexpr uint8_t kRaidFeatureSubpage = 1;

// SENSE SURFACE STATUS.
constexpr std::size_t kSurfaceDelay = 100;
// Parallel-scan counts count only when the surface valid-length word exceeds 1447, the offset of
// the current count.
constexpr std::size_t kSurfaceValidLength = 1430;
constexpr std::size_t kMaxParallelScans = 1446;
constexpr std::size_t kCurrentParallelScans = 1447;

// Published with the allow-empty flag off: an empty text is not published.
void Publish(Schema::ArrayController& controller, const std::string& name, const Core::AttributeValue& value)
{
    Core::AttributePublisher::Publish(controller, Attribute(name, value), false);
}

// The port-mode scan: each port's mode byte up to the first that differs
// from the first real mode, internal ports before external ones.
struct PortModes {
    // match turns false at the first conflicting mode. first holds the mode the others are
    // compared with. count tallies only modes 0, 1 and 2.
    bool match = true;
    uint8_t first = kNoPortMode;
    std::array<unsigned, 3> count{};

    void Scan(const Common::copy_ptr<SenseSubsystemInformationTrait::Record>& reply, std::size_t ports,
              std::size_t modes)
    {
        // Once match is false the loop stops, and the later external scan stops at once too.
        // Counts therefore cover only ports up to the mismatch.
        for (std::size_t i = 0; i < ports && match; ++i) {
            const std::size_t at = modes + kPortRecordSize * i;
            // Stops at the end of the 2048-byte reply. For example, external port 34 would sit at
            // 973 + 1088 = 2061 and ends the scan.
            if (at >= kSubsystemInformationSize) break;
            const uint8_t mode = ReplyByte(reply, at);
            // If the first port reads 255, first stays 255 and the next port's mode replaces it.
            // For example, modes 255, 1, 0 set first to 1 and then find the mismatch at the third
            // port.
            if (first == kNoPortMode) first = mode;
            // Ports reporting 255 never break a match.
            if (mode != kNoPortMode && mode != first) match = false;
            if (mode < count.size()) ++count[mode];
        }
    }

    // Korvex only when every counted mode is 0, and HBA only when every counted mode is 1. Any
    // mix, any mode 2, or no counted ports at all gives mixed.
    const char* ControllerMode() const
    {
        if (count[0] > 0 && count[1] == 0 && count[2] == 0) return ATTR_VALUE_CONTROLLER_MODE_KORVEX;
        if (count[1] > 0 && count[0] == 0 && count[2] == 0) return ATTR_VALUE_CONTROLLER_MODE_HBA;
        return ATTR_VALUE_CONTROLLER_MODE_MIXED;
    }
};

// Internal ports are scanned before external ones, with both scans sharing one PortModes, so the
// counts and the match cover both.
void PublishPortModes(Schema::ArrayController& controller,
                      const Common::copy_ptr<SenseSubsystemInformationTrait::Record>& subsystemInformation)
{
    PortModes modes;
    modes.Scan(subsystemInformation, ReplyByte(subsystemInformation, kInternalPorts), kInternalPortModes);
    modes.Scan(subsystemInformation, ReplyByte(subsystemInformation, kExternalPorts), kExternalPortModes);
    PublishFlag(controller, ATTR_NAME_ALL_PORTS_MATCH, modes.match);
    Publish(controller, ATTR_NAME_CONTROLLER_MODE, modes.ControllerMode());
}

void PublishQueueSettings(Schema::ArrayController& controller, uint16_t logicalDrives,
                          const Common::copy_ptr<SenseControllerParametersTrait::Record>& parameters)
{
    // Keys are the raw short at offset 6 of the reply; 0xFFFF means automatic.
    Common::map<unsigned short, std::string> depths;
    depths[2] = ATTR_VALUE_QUEUE_DEPTH_2;
    depths[4] = ATTR_VALUE_QUEUE_DEPTH_4;
    depths[8] = ATTR_VALUE_QUEUE_DEPTH_8;
    depths[16] = ATTR_VALUE_QUEUE_DEPTH_16;
    depths[32] = ATTR_VALUE_QUEUE_DEPTH_32;
    depths[0xFFFF] = ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC;
    // With no logical drives, the depth is always automatic, whatever the reply holds.
    Publish(controller, ATTR_NAME_QUEUE_DEPTH,
            logicalDrives == 0 ? std::string(ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC)
                               : depths[ReplyShort(parameters, kQueueDepth)]);
    const uint8_t policy = ReplyByte(parameters, kPolicyByte);
    // Both policy values read as disabled when no logical drives are configured.
    Publish(controller, ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION,
            logicalDrives != 0 && (policy & kDegradedPerformance) != 0
                ? ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_ENABLED
                : ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_DISABLED);
    Publish(controller, ATTR_NAME_INCONSISTENCY_REPAIR_POLICY,
            logicalDrives != 0 && (policy & kInconsistencyRepair) != 0
                ? ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_ENABLED
                : ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_DISABLED);
}

// RAID 1 write buffering and predictive spare rebuild: whether the firmware
// supports them (from the RAID feature page when the controller offers
// pages, else from the extended identify word) and their settings.
void PublishWritePolicies(Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply& identify,
                          const Common::copy_ptr<SenseControllerParametersTrait::Record>& parameters,
                          const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable)
{
    // Support defaults come from extended word 268. With pages, both are replaced by page 2
    // subpage 1 (byte 0 bit 3 and byte 2 bit 2), and a page that does not cover the byte gives
    // false.
    const uint32_t features = ExtendedFeatureWord268(identify);
    bool bufferingSupported = (features & kRaid1WriteBufferingSupported) != 0;
    bool spareSupported = (features & kPredictiveSpareSupported) != 0;
    if (pagesAvailable != 0) {
        const FeaturePageData page(featurePages, kRaidFeaturePage, kRaidFeatureSubpage);
        bufferingSupported = page.Covers(0) && (page.Byte(0) & 0x08) != 0;
        spareSupported = page.Covers(2) && (page.Byte(2) & 0x04) != 0;
    }
    const uint8_t policy = ReplyByte(parameters, kPolicyByte);
    const uint8_t drives = ReplyByte(parameters, kDriveFlags);
    PublishFlag(controller, ATTR_NAME_FIRMWARE_SUPPORTS_RAID1_WRITE_BUFFERING, bufferingSupported);
    PublishFlag(controller, ATTR_NAME_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING,
                (features & kRaid1WriteBufferingConfigurable) != 0);
    // The caller removes this attribute beforehand, so it stays absent when buffering is
    // unsupported.
    if (bufferingSupported) {
        PublishFlag(controller, ATTR_NAME_RAID1_WRITE_BUFFERING, (policy & kRaid1WriteBuffering) != 0);
    }
    PublishFlag(controller, ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED, spareSupported);
    // The SMART-failure setting is published whether or not either feature is supported.
    Publish(controller, ATTR_NAME_FAIL_DRIVES_WITH_SMART_ERRORS,
            (drives & kFailSmartDrives) != 0 ? ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_ENABLED
                                             : ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_DISABLED);
    if (spareSupported) {
        controller.AddAttribute(Attribute(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                          (drives & kPredictiveSpareRebuild) != 0
                                              ? ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED
                                              : ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_DISABLED));
    }
}

const char* LatencySchedulerText(uint16_t setting)
{
    static const char* const kTexts[] = {
        ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_DEFAULT,
        ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_LOW_250,
        ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_100,
        ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_50,
        ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_AGGRESSIVE_30,
        ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_AGGRESSIVE_10,
    };
    // Settings 0 to 5 pick their text, and anything larger falls back to the default text, so 6
    // gives the default.
    return setting < std::size(kTexts) ? kTexts[setting] : kTexts[0];
}

// The settings the controller offers only when an earlier publisher of the
// read found them supported.
void PublishOptionalSettings(Schema::ArrayController& controller,
                             const Common::copy_ptr<SenseControllerParametersTrait::Record>& parameters)
{
    // Each of the five values below needs its support flag set earlier in the read. Without the
    // flag, the value is not published.
    const uint32_t events = ReplyWord(parameters, kEventWord);
    if (controller.IsAttributeTrue(ATTR_NAME_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED)) {
        PublishFlag(controller, ATTR_NAME_RIGHT_PHYS_ENABLED, (events & kRightPhys) != 0);
    }
    if (controller.IsAttributeTrue(ATTR_NAME_NOTIFY_DRIVER_ON_EVENT_SUPPORTED)) {
        PublishFlag(controller, ATTR_NAME_NOTIFY_DRIVER_ON_EVENT, (events & kNotifyDriver) != 0);
    }
    if (controller.IsAttributeTrue(ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED)) {
        Publish(controller, ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING,
                LatencySchedulerText(ReplyShort(parameters, kLatencyScheduler)));
    }
    if (controller.IsAttributeTrue(ATTR_NAME_DCACHE_ERROR_HANDLING_SUPPORTED)) {
        Publish(controller, ATTR_NAME_DCACHE_ERROR_HANDLING_VALUE, ReplyByte(parameters, kDataCacheErrorHandling));
    }
    if (controller.IsAttributeTrue(ATTR_NAME_ICACHE_ERROR_HANDLING_SUPPORTED)) {
        Publish(controller, ATTR_NAME_ICACHE_ERROR_HANDLING_VALUE,
                ReplyByte(parameters, kInstructionCacheErrorHandling));
    }
}

}  // namespace

void PublishControllerSettings(Schema::ArrayController& controller,
                               const Schema::ArrayController::IdentifyReply& identify,
                               const Common::copy_ptr<SenseControllerParametersTrait::Record>& parameters,
                               const Common::copy_ptr<SenseSubsystemInformationTrait::Record>& subsystemInformation,
                               const std::string& /*text*/,
                               const Schema::ArrayController::FeaturePagesReply& featurePages,
                               uint8_t pagesAvailable)
{
    // The count of configured logical drives gates drive write cache, priorities, elevator sort
    // and queue settings, which fall back to defaults when it is zero.
    const uint16_t logicalDrives = ConfiguredLogicalDriveCount(identify);
    // Mixed-mode support is published earlier by PublishHbaModeInfo; without it no port modes or
    // port-derived controller mode appear.
    if (controller.IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED)) {
        PublishPortModes(controller, subsystemInformation);
    }
    Publish(controller, ATTR_NAME_POST_PROMPT_TIMEOUT, Common::ByteToString(ReplyByte(parameters, kPostPromptTimeout)));
    // Bit 14 set leaves the drive write cache attribute unpublished rather than disabled.
    if ((ReplyWord(identify, kCapabilityWord) & kDriveWriteCacheNotReported) == 0) {
        Publish(controller, ATTR_NAME_DRIVE_WRITE_CACHE,
                logicalDrives != 0 && (ReplyByte(parameters, kDriveFlags) & kDriveWriteCache) != 0
                    ? ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED
                    : ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED);
    }
    // The reply must be at least 188 bytes long so that both 16-byte boot volume fields lie inside
    // it.
    if (controller.IsAttributeTrue(ATTR_NAME_BOOT_VOLUME_SUPPORTED) && parameters.byte_size() >= kSecondaryBootVolume + kBootVolumeSize) {
        Publish(controller, ATTR_NAME_BOOT_VOLUME_PRIMARY,
                Common::BytesToHexString(parameters.bytes() + kPrimaryBootVolume, kBootVolumeSize, ""));
        Publish(controller, ATTR_NAME_BOOT_VOLUME_SECONDARY,
                Common::BytesToHexString(parameters.bytes() + kSecondaryBootVolume, kBootVolumeSize, ""));
    }
    // Removing these three first keeps them absent whenever the code below does not publish them,
    // including after the early return.
    controller.RemoveAttribute(ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION);
    controller.RemoveAttribute(ATTR_NAME_RAID1_WRITE_BUFFERING);
    controller.RemoveAttribute(ATTR_NAME_FIRMWARE_REQUEST_COALESCING);
    // Without reported RAID features, nothing from the priorities onward is published.
    if (!controller.AreRaidFeaturesReported()) return;

    // A nonzero transformation cache or support for powerless transformation enables expand
    // priority and rebuild mode.
    const bool transformation =
        controller.GetTransformationCacheSize() != 0 || controller.IsPowerlessTransformationSupported();
    if (transformation) {
        const uint8_t priority = ReplyByte(parameters, kExpandPriority);
        Publish(controller, ATTR_NAME_EXPAND_PRIORITY,
                Schema::ArrayController::ExpandPriorityText(&logicalDrives, &priority));
    }
    const uint8_t rebuildPriority = ReplyByte(parameters, kRebuildPriority);
    Publish(controller, ATTR_NAME_REBUILD_PRIORITY,
            Schema::ArrayController::RebuildPriorityText(controller.IsAttributeTrue(ATTR_NAME_RAPID_REBUILD_SUPPORTED),
                                                         &logicalDrives, &rebuildPriority));
    // Enabled when there are no logical drives or byte 10 is zero; any nonzero byte gives
    // disabled.
    Publish(controller, ATTR_NAME_ELEVATOR_SORT,
            logicalDrives == 0 || ReplyByte(parameters, kElevatorSortDisabled) == 0 ? ATTR_VALUE_ELEVATOR_SORT_ENABLED
                                                                                    : ATTR_VALUE_ELEVATOR_SORT_DISABLED);
    if (controller.IsAttributeTrue(ATTR_NAME_VOD_SUPPORTED)) {
        PublishQueueSettings(controller, logicalDrives, parameters);
    }
    const uint8_t policy = ReplyByte(parameters, kPolicyByte);
    if (controller.IsAttributeTrue(ATTR_NAME_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL)) {
        PublishFlag(controller, ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION,
                    (policy & kInconsistencyEvent) != 0);
    }
    // The flag is true when bit 7 is clear, so this bit is inverted.
    PublishFlag(controller, ATTR_NAME_FIRMWARE_REQUEST_COALESCING, (policy & kCoalescingOff) == 0);
    PublishWritePolicies(controller, identify, parameters, featurePages, pagesAvailable);
    PublishOptionalSettings(controller, parameters);
    if (transformation) {
        // For example, a valid length of 196 gives automatic whatever byte 196 holds.
        const bool manual = ReplyWord(parameters, kValidLength) > kRebuildModeByte &&
                            (ReplyByte(parameters, kRebuildModeByte) & kManualRebuild) != 0;
        Publish(controller, ATTR_NAME_CURRENT_REBUILD_MODE,
                manual ? ATTR_VALUE_CURRENT_REBUILD_MODE_MANUAL : ATTR_VALUE_CURRENT_REBUILD_MODE_AUTOMATIC);
    }
}

void PublishSurfaceAnalysisSettings(Schema::ArrayController& controller,
                                    const Schema::ArrayController::IdentifyReply& identify,
                                    const Common::copy_ptr<SenseSurfaceStatusTrait::Record>& surfaceStatus)
{
    // Removes these four first so they are absent when bit 11 returns early or parallel scans are
    // unsupported.
    controller.RemoveAttribute(ATTR_NAME_SURFACE_ANALYSIS_DELAY);
    controller.RemoveAttribute(ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED);
    controller.RemoveAttribute(ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT);
    controller.RemoveAttribute(ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT);
    if ((ReplyWord(identify, kCapabilityWord) & kAlternateSurfaceDelay) != 0) return;

    const uint16_t delay = ReplyShort(surfaceStatus, kSurfaceDelay);
    Publish(controller, ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED, Common::UShortToString(delay));
    // The plain delay is the extended delay divided by 10 and truncated, so 35 gives 3 and 5 gives
    // 0. Aggressive mode is reported only for a delay of exactly 1.
    Publish(controller, ATTR_NAME_SURFACE_ANALYSIS_DELAY, Common::UShortToString(static_cast<unsigned short>(delay / 10)));
    PublishFlag(controller, ATTR_NAME_SURFACE_ANALYSIS_MODE_AGGRESSIVE, delay == 1);

    const uint8_t maximum = ReplyByte(surfaceStatus, kMaxParallelScans);
    // Parallel scans need the valid length past 1447 and a maximum of at least 2. A maximum of 1
    // reports no support and publishes no counts.
    const bool parallel = ReplyWord(surfaceStatus, kSurfaceValidLength) > kCurrentParallelScans && maximum >= 2;
    PublishFlag(controller, ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED, parallel);
    if (parallel) {
        Publish(controller, ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT,
                Common::ByteToString(ReplyByte(surfaceStatus, kCurrentParallelScans)));
        Publish(controller, ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT, Common::ByteToString(maximum));
    }
}

}  // namespace Operations
