#include "velk/operations/controller/ReadArrayControllerInfo.h"

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/NamedControllerCommands.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Conversions.h"
#include "velk/core/ReenumerateContext.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/controller/ConfigurationStatusPublishers.h"
#include "velk/operations/controller/ConfiguredLogicalDriveCount.h"
#include "velk/operations/controller/ControllerFlagPublishers.h"
#include "velk/operations/controller/ControllerIdentityStates.h"
#include "velk/operations/controller/ControllerModePublishers.h"
#include "velk/operations/controller/ExpansionAbility.h"
#include "velk/operations/controller/ExtendedIdentifyWords.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/I2CAndMCTPPublishers.h"
#include "velk/operations/controller/IdentifyDetailsPublisher.h"
#include "velk/operations/controller/LogicalDriveConfigurationCheck.h"
#include "velk/operations/controller/RaidCapabilities.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/identity/ControllerInformationReadRows.h"
#include "velk/operations/identity/ControllerModelName.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/operations/write/WriteBusRescanType.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;
using Identify = Schema::ArrayController::IdentifyReply;

// Identify fields the visit reads itself.
constexpr std::size_t kPmsWord = 102;              // bit 10
constexpr std::size_t kValidIdentifyLength = 196;
constexpr std::size_t kVendorId = 200;
constexpr std::size_t kVendorIdWidth = 8;
constexpr std::size_t kProductId = 208;
constexpr std::size_t kProductIdWidth = 16;
constexpr std::size_t kEncryptionConfigByte = 282;  // bit 0: encryption may be configured
constexpr std::size_t kFamilyId = 389;
constexpr std::size_t kFamilyIdWidth = 32;
constexpr uint32_t kZmrModeBit = 1u << 8;

// Publishes a text, leaving an empty one out.
void PublishText(Schema::ArrayController& controller, const char* name, const std::string& text)
{
    Core::AttributePublisher::Publish(controller, Attribute(name, Core::AttributeValue(text)), false);
}

}  // namespace

ReadArrayControllerInfo::ReadArrayControllerInfo() : Core::DeviceOperation(15) {}

ReadArrayControllerInfo::~ReadArrayControllerInfo() = default;

std::string ReadArrayControllerInfo::GetName() const
{
    return "OPERATION_READ_ARRAY_CONTROLLER_INFO";
}

int ReadArrayControllerInfo::GetKind() const
{
    return KIND_READ;
}

// The RAID levels only for the array controller itself, and only when it
// reports RAID features; any other device, and a controller in a non-RAID
// mode, gets an empty root.
Common::shared_ptr<Core::Capability> ReadArrayControllerInfo::GetCapability(Common::shared_ptr<Core::Device> device)
{
    const Common::shared_ptr<Core::Device> controller = FindParentController(device);
    const auto* self = dynamic_cast<const Schema::ArrayController*>(device.get());
    if (controller && controller->GetAttributeText(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_ARRAY_CONTROLLER &&
        self != nullptr && self->AreRaidFeaturesReported()) {
        return BuildRaidCapabilities(device);
    }
    return Common::shared_ptr<Core::Capability>(new Core::Capability());
}

Core::OperationReturn ReadArrayControllerInfo::visit(Schema::ArrayController& controller)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);

    SenseControllerCommand<IdentifyControllerTrait> identifyCommand;
    Core::OperationReturn identifyResult(ATTR_VALUE_STATUS_SUCCESS);
    SendCommandAndPublishStatus(identifyCommand, controller, identifyResult);
    const bool identified = identifyResult.IsSuccess();
    Identify identify = identifyCommand.GetBuffer();
    // Noted once: the publishers may change what the controller reports.
    const bool raidReported = controller.AreRaidFeaturesReported();

    const uint8_t pagesAvailable = AreFeaturePagesSupported(identify) ? 1 : 0;
    Schema::ArrayController::FeaturePagesReply featurePages = Schema::ArrayController::FeaturePagesReply::ZeroFilled(512);
    bool pagesRead = true;
    if (pagesAvailable != 0) {
        GetSenseFeaturePages pagesCommand(GetSenseFeaturePages::kAllPages, 0, 0);
        Core::OperationReturn pagesResult(ATTR_VALUE_STATUS_SUCCESS);
        SendCommandAndPublishStatus(pagesCommand, controller, pagesResult);
        pagesRead = pagesResult.IsSuccess();
        if (pagesRead) {
            featurePages = pagesCommand.GetBuffer();
        }
    }

    const Common::shared_ptr<Core::ReenumerateContext> context = GetReenumerateContext();
    if (context && context->IsBottomUp()) {
        // The device counts of the finished subtree belong to this pass.
        if (raidReported) {
            PublishDeviceCounts(*this, controller);
        }
        return result;
    }

    ReadTopDown(controller, identify, identified, featurePages, pagesAvailable, raidReported, result);

    // A controller whose base commands went unanswered is not reported OK,
    // whatever the result says.
    if (!result.IsSuccess() || !identified || !pagesRead) {
        controller.SetControllerStateNotOk(ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR);
    }
    return result;
}

void ReadArrayControllerInfo::ReadTopDown(Schema::ArrayController& controller, Identify& identify, bool identified,
                                          Schema::ArrayController::FeaturePagesReply& featurePages,
                                          uint8_t pagesAvailable, bool raidReported, Core::OperationReturn& result)
{
    if (WriteBusRescanType::AreBusScansAllowed() && WriteBusRescanType::AreDiscoveryBusScansAllowed()) {
        controller.RescanBus();
    }
    const std::string family = PublishControllerIdentity(controller);
    PublishI2CAndMCTPInfo(controller);

    // Nothing is published from the zero buffer a failed identify leaves.
    if (family != ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN && identified) {
        ReadKnownController(controller, identify, featurePages, pagesAvailable, raidReported, result);
    }

    if (ReplyWord(identify, kValidIdentifyLength) > kProductId) {
        PublishText(controller, ATTR_NAME_CONTROLLER_VENDOR_ID, ReplyText(identify, kVendorId, kVendorIdWidth));
        PublishText(controller, ATTR_NAME_CONTROLLER_PRODUCT_ID, ReplyText(identify, kProductId, kProductIdWidth));
    }
    PublishText(controller, ATTR_NAME_MARKETING_NAME, GetControllerModelName(controller.GetSharedThis()));
}

void ReadArrayControllerInfo::ReadKnownController(Schema::ArrayController& controller, Identify& identify,
                                                  Schema::ArrayController::FeaturePagesReply& featurePages,
                                                  uint8_t pagesAvailable, bool raidReported,
                                                  Core::OperationReturn& result)
{
    ReadExpansionAbility(controller, identify, featurePages, pagesAvailable);

    if (controller.GetAttributeText(ATTR_NAME_CONTROLLER_NAME) == EncryptionConfigLockoutModel) {
        controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT);
        if ((ReplyByte(identify, kEncryptionConfigByte) & 0x01) == 0) {
            PublishText(controller, ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT, ATTR_VALUE_ENCRYPTION_CONFIG_LOCKOUT_TRUE);
        }
    }
    if ((ExtendedFeatureWord268(identify) & kZmrModeBit) != 0) {
        controller.SetControllerStateNotOk(ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_ZMR_MODE);
    }
    PublishFlag(controller, ATTR_NAME_PMS_RUNNING, (ReplyShort(identify, kPmsWord) & (1u << 10)) != 0);

    PublishHbaModeInfo(*this, controller, identify, featurePages, pagesAvailable != 0);
    if (raidReported) {
        PublishConfigurationStatus(*this, controller, identify);
    }

    const uint16_t logicalDrives = ConfiguredLogicalDriveCount(identify);
    if (controller.HasAttributeValue(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_UNKNOWN)) {
        controller.SetControllerStateNotOk(ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_CONTROLLER_MODE);
        return;
    }
    if (!CheckLogicalDriveConfigurations(*this, controller, logicalDrives)) {
        return;
    }

    // Present only when this read's identify data gives them.
    controller.RemoveAttribute(ATTR_NAME_DDFF_VERSION);
    controller.RemoveAttribute(ATTR_NAME_FIRMWARE_BUILD);
    PublishIdentifyDetails(*this, controller, identify, featurePages, pagesAvailable != 0);
    PublishControllerFlags(*this, controller, identify, featurePages, pagesAvailable);
    PublishStripSizes(*this, controller, identify);
    if (controller.HasAttributeValue(ATTR_NAME_FAMILY_ID_SUPPORTED, ATTR_VALUE_FAMILY_ID_SUPPORTED_TRUE)) {
        PublishText(controller, ATTR_NAME_FAMILY_ID, ReplyText(identify, kFamilyId, kFamilyIdWidth));
    }

    ReadBoundReplies(controller, identify, featurePages, pagesAvailable, raidReported, result);
}

}  // namespace Operations
