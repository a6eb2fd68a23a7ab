/*
 * Runs a fixed table of fifteen flag publishers one after another, in table order, each with the
 * same controller, identify reply, feature pages and page count. The operation argument is not
 * passed on.
 */
#include "velk/operations/controller/ControllerFlagPublishers.h"

#include "velk/operations/controller/DrivePowerRaidFlagPublishers.h"
#include "velk/operations/controller/FeatureFlagPublishers.h"
#include "velk/operations/controller/I2CAndMCTPPublishers.h"
#include "velk/operations/controller/SSDCachingPublisher.h"
#include "velk/operations/controller/SplitCacheEraseCommandFlags.h"

namespace Operations {

void PublishControllerFlags(Core::DeviceOperation& /*operation*/, Schema::ArrayController& controller,
                            Schema::ArrayController::IdentifyReply& identify,
                            Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable)
{
    using Publisher = void (*)(Schema::ArrayController&, const Schema::ArrayController::IdentifyReply&,
                               const Schema::ArrayController::FeaturePagesReply&, uint8_t);
    // Every entry must take exactly these four arguments; a publisher that needs anything else
    // cannot join the table as it stands.
    static constexpr Publisher kPublishers[] = {
        &PublishSplitCacheFlags,        &PublishSSDCachingInfo,         &PublishSoftwareRaidFlag,
        &PublishRaidFeatureFlags,       &PublishNoBatteryWriteCacheFlag, &PublishPortAndDomainFlags,
        &PublishIOBypassFlags,          &PublishPowerModes,             &PublishSmrVirtualizationFlag,
        &PublishDriveSupportFlags,      &PublishEraseAndRebuildFlags,   &PublishFirmwareFeatureFlags,
        &PublishRequeryCommandFlag,     &PublishI2CAndMCTPSupport,      &PublishConnectorModeFlags,
    };
    for (const Publisher publish : kPublishers) {
        publish(controller, identify, featurePages, pagesAvailable);
    }
}

}  // namespace Operations
