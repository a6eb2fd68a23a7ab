/*
 * Reads mode support from IDENTIFY CONTROLLER and publishes the mode the controller runs in.
 * Support comes from bit 25 of word 184, with Plexor and mixed support taken from bits 5 and 12 of
 * extended word 286. When any mode is supported, it sends SENSE CONTROLLER PARAMETERS. From that
 * reply it publishes the large-write bypass threshold and compares the configured mode byte with
 * the boot mode byte. The command's failure is recorded in a local result and in the controller's
 * status, never in the operation.
 */
#include "velk/operations/controller/ControllerModePublishers.h"

#include <cstdint>
#include <string>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ExtendedIdentifyWords.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

constexpr std::size_t kFeatureWord = 184;
constexpr std::size_t kControllerMode = 292;
constexpr std::size_t kBootMode = 237;
constexpr std::size_t kConfiguredMode = 123;  // controller parameters
constexpr std::size_t kBypassThreshold = 224;  // controller parameters
// Masks for the configured-mode byte at offset 123. Only these two bits decide the enabled flags
// and the pending mode.
constexpr uint8_t kHbaBit = 0x08;
constexpr uint8_t kMixedBit = 0x04;
constexpr uint32_t kDefaultBypassThreshold = 65;

void Add(Schema::ArrayController& controller, const char* name, const Core::AttributeValue& value) {
    controller.AddAttribute(Attribute(name, value));
}

// Only bits 3 and 2 count, so 0x00 gives Korvex, 0x08 or 0x09 gives HBA, and 0x04 or 0x0C gives
// unknown.
const char* PendingMode(uint8_t configured) {
    switch (configured & (kHbaBit | kMixedBit)) {
    case 0:
        return ATTR_VALUE_PENDING_CONTROLLER_MODE_KORVEX;
    case kHbaBit:
        return ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA;
    default:
        return ATTR_VALUE_PENDING_CONTROLLER_MODE_UNKNOWN;
    }
}

}  // namespace

void PublishHbaModeInfo(Core::DeviceOperation& /*operation*/, Schema::ArrayController& controller,
                        Schema::ArrayController::IdentifyReply& identify,
                        const Schema::ArrayController::FeaturePagesReply& featurePages, bool featurePagesAvailable) {
    const bool hba = Bit(ReplyWord(identify, kFeatureWord), 25);
    const uint32_t extended = ExtendedFeatureWord286(identify);
    const bool plexor = Bit(extended, 5);
    const bool mixed = Bit(extended, 12);
    PublishFlag(controller, ATTR_NAME_HBA_MODE_SUPPORTED, hba);
    PublishFlag(controller, ATTR_NAME_PLEXOR_MODE_SUPPORTED, plexor);
    PublishFlag(controller, ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, mixed);

    // Mixed support overrides the mode byte at 292. Without mixed support and without that field,
    // no controller mode is published here.
    if (mixed) {
        Add(controller, ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_MIXED);
    } else if (Schema::ArrayController::HasControllerModeField(identify)) {
        switch (ReplyByte(identify, kControllerMode)) {
        case 0:
            Add(controller, ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_KORVEX);
            break;
        case 1:
            Add(controller, ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA);
            break;
        default:
            Add(controller, ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_UNKNOWN);
            // An unrecognised mode value returns at once, so no parameters command is sent and no
            // threshold or enabled flags are published.
            return;
        }
    }
    if (!hba && !plexor && !mixed) return;

    SenseControllerCommand<SenseControllerParametersTrait> parameters;
    // A failure is kept in this scratch result rather than the operation's, and it stops the rest
    // of the publishing.
    Core::OperationReturn scratch(ATTR_VALUE_STATUS_SUCCESS);
    if (!SendCommandAndPublishStatus(parameters, controller, scratch)) return;
    const Common::copy_ptr<SenseControllerParametersTrait::Record> reply = parameters.GetBuffer();

    const FeaturePageData cachePage(featurePages, 1, 1);
    // Support needs feature pages, page 1 subpage 1 covering byte 0, and bit 3 of that byte set.
    const bool thresholdSupported = featurePagesAvailable && cachePage.Covers(0) && Bit(cachePage.Byte(0), 3);
    PublishFlag(controller, ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED, thresholdSupported);
    if (controller.IsAttributeTrue(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED)) {
        // A zero threshold publishes the default, so 0 gives 65 and 80 stays 80.
        const uint32_t threshold = ReplyWord(reply, kBypassThreshold);
        Add(controller, ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE,
            static_cast<unsigned int>(threshold != 0 ? threshold : kDefaultBypassThreshold));
    }
    // Mixed-mode controllers get no mode-changed, enabled or pending values.
    if (mixed) return;

    const uint8_t configured = ReplyByte(reply, kConfiguredMode);
    // The flag is true when the boot mode at 237 differs from the configured byte. For example, a
    // boot mode of 0x00 with a configured byte of 0x08 reports a change.
    PublishFlag(controller, ATTR_NAME_HBA_MODE_CHANGED, ReplyByte(identify, kBootMode) != configured);
    if (plexor) {
        PublishFlag(controller, ATTR_NAME_HBA_MODE_ENABLED, (configured & kHbaBit) != 0);
        PublishFlag(controller, ATTR_NAME_HBA_MIXED_MODE_ENABLED, (configured & kMixedBit) != 0);
        Add(controller, ATTR_NAME_PENDING_CONTROLLER_MODE, PendingMode(configured));
    } else {
        // Without Plexor support, either bit counts as HBA enabled.
        PublishFlag(controller, ATTR_NAME_HBA_MODE_ENABLED, (configured & (kHbaBit | kMixedBit)) != 0);
    }
}

}  // namespace Operations
