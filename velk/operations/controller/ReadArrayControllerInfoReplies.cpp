// The reads of the controller read that are bound to its result: each is
// sent only while the result still succeeds, and its publishers run only
// when it succeeded.
#include "velk/operations/controller/ReadArrayControllerInfo.h"

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/operations/controller/CacheOperationsSupport.h"
#include "velk/operations/controller/CacheStatusPublishers.h"
#include "velk/operations/controller/ConfigurationStatusPublishers.h"
#include "velk/operations/controller/ControllerSettingsPublishers.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/RaidCapabilities.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/controller/SerialNumbersAndPortsPublisher.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

constexpr std::size_t kCurrentPowerWord = 1580;  // milliwatts, in the subsystem information

// Sends the command into the result while it still succeeds; true when it
// was sent and succeeded.
template <class Command>
bool SendBound(Command& command, Schema::ArrayController& controller, Core::OperationReturn& result)
{
    return result.IsSuccess() && SendCommandAndPublishStatus(command, controller, result) && result.IsSuccess();
}

}  // namespace

void ReadArrayControllerInfo::ReadBoundReplies(Schema::ArrayController& controller,
                                               Schema::ArrayController::IdentifyReply& identify,
                                               Schema::ArrayController::FeaturePagesReply& featurePages,
                                               uint8_t pagesAvailable, bool raidReported,
                                               Core::OperationReturn& result)
{
    SubsystemInformationReply subsystemInformation = SubsystemInformationReply::ZeroFilled(2048);
    {
        SenseControllerCommand<SenseSubsystemInformationTrait> command;
        if (SendBound(command, controller, result)) {
            subsystemInformation = command.GetBuffer();
            PublishSerialNumbersAndPorts(*this, controller, subsystemInformation);
            if (IsExtendedIdentifyLengthAbove286(identify)) {
                controller.AddAttribute(Attribute(ATTR_NAME_CONTROLLER_CURRENT_POWER_MW,
                                                  Core::AttributeValue(static_cast<unsigned int>(
                                                      ReplyWord(subsystemInformation, kCurrentPowerWord)))));
            }
        }
    }
    {
        SenseControllerCommand<SenseControllerCacheConfigStatusTrait> command;
        if (SendBound(command, controller, result)) {
            const CacheConfigStatusReply& cacheStatus = command.GetBuffer();
            PublishFlag(controller, ATTR_NAME_CACHE_OPERATIONS_SUPPORTED,
                        IsCacheOperationsSupported(identify, cacheStatus, featurePages, pagesAvailable));
            PublishCacheInformation(controller, cacheStatus, identify, subsystemInformation, featurePages,
                                    pagesAvailable);
            PublishBackupPowerInfo(controller, cacheStatus);
        }
    }
    {
        SenseControllerCommand<SenseControllerParametersTrait> command;
        if (SendBound(command, controller, result)) {
            PublishControllerSettings(controller, identify, command.GetBuffer(), subsystemInformation, std::string(),
                                      featurePages, pagesAvailable);
        }
    }
    if (!raidReported) {
        return;
    }
    {
        SenseControllerCommand<SenseSurfaceStatusTrait> command;
        if (SendBound(command, controller, result)) {
            PublishSurfaceAnalysisSettings(controller, identify, command.GetBuffer());
        }
    }
    if (controller.GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY) != ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK) {
        SenseControllerCommand<SenseMNPStatusTrait> command;
        if (SendBound(command, controller, result)) {
            PublishMNPDelay(controller, identify, command.GetBuffer());
        }
    }
}

}  // namespace Operations
