#include "velk/operations/write/WriteBackgroundActivity.h"

#include "velk/commands/CSMICommand.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerFlashTraits.h"
#include "velk/core/Filter.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/operations/write/FilterControllerStatus.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/NonKorvexPhysicalDrive.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
// Selector bit 0: the hot-plug events pause or resume with the activity.
constexpr uint32_t kWithHotPlugEvents = 1;

class WriteBackgroundActivityFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        const std::string type = device->GetAttributeText(ATTR_NAME_TYPE);
        if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
            return FilterControllerStatus().Apply(device);
        }
        Core::FilterReturn result;
        const Common::shared_ptr<Core::Device> controller = FindParentController(device);
        const bool behindCsmiHba = controller && controller->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA) &&
                                   controller->HasAttributeValue(ATTR_NAME_ADAPTER_TYPE,
                                                                 ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA);
        if (!behindCsmiHba || (type != ATTR_VALUE_TYPE_SEP && type != ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE)) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        }
        return result;
    }
};

}  // namespace

WriteBackgroundActivity::WriteBackgroundActivity() : Core::DeviceOperation(kRunMask) {}

WriteBackgroundActivity::~WriteBackgroundActivity() = default;

std::string WriteBackgroundActivity::GetName() const
{
    return OPERATION_WRITE_SET_BACKGROUND_ACTIVITY_STATE;
}

int WriteBackgroundActivity::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> WriteBackgroundActivity::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteBackgroundActivityFilter());
}

Common::shared_ptr<Core::Capability> WriteBackgroundActivity::GetCapability(Common::shared_ptr<Core::Device> device)
{
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> state = SingleTextClass(ATTR_NAME_BACKGROUND_ACTIVITY_STATE);
    state->AddCapability(ValueInstance(ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE, false, false));
    state->AddCapability(ValueInstance(ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE, false, false));
    root->AddCapability(state);
    if (device->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        Common::shared_ptr<Core::Capability> hotPlug = SingleTextClass(ATTR_NAME_DISABLE_HOTPLUG_EVENTS);
        hotPlug->AddCapability(ValueInstance(FlagValue(ATTR_NAME_DISABLE_HOTPLUG_EVENTS, true), true, false));
        hotPlug->AddCapability(ValueInstance(FlagValue(ATTR_NAME_DISABLE_HOTPLUG_EVENTS, false), false, false));
        root->AddCapability(hotPlug);
    }
    return root;
}

bool WriteBackgroundActivity::HasState(Core::OperationReturn& result)
{
    if (HasArgument(ATTR_NAME_BACKGROUND_ACTIVITY_STATE)) {
        return true;
    }
    PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BACKGROUND_ACTIVITY_STATE, &result);
    return false;
}

Core::OperationReturn WriteBackgroundActivity::visit(Schema::ArrayController& controller)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasState(result)) {
        return result;
    }
    const bool withHotPlug = !HasArgument(ATTR_NAME_DISABLE_HOTPLUG_EVENTS) ||
                             HasArgumentValue(ATTR_NAME_DISABLE_HOTPLUG_EVENTS,
                                              FlagValue(ATTR_NAME_DISABLE_HOTPLUG_EVENTS, true));
    const uint32_t selector = withHotPlug ? kWithHotPlugEvents : 0;
    const std::string state = GetArgument(ATTR_NAME_BACKGROUND_ACTIVITY_STATE);
    if (state == ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE) {
        SendUnchecked<PauseBackgroundActivityTrait>(controller, selector);
    } else if (state == ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE) {
        SendUnchecked<ResumeBackgroundActivityTrait>(controller, selector);
    }
    return result;
}

Core::OperationReturn WriteBackgroundActivity::visit(Schema::SEP& sep)
{
    return SwitchBehindHba(sep);
}

Core::OperationReturn WriteBackgroundActivity::visit(Schema::NonKorvexPhysicalDrive& drive)
{
    return SwitchBehindHba(drive);
}

Core::OperationReturn WriteBackgroundActivity::SwitchBehindHba(CSMIDevice& device)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasState(result)) {
        return result;
    }
    // Only the resume value resumes; anything else pauses.
    const bool pause = !HasArgumentValue(ATTR_NAME_BACKGROUND_ACTIVITY_STATE, ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE);
    CSMIPauseResumeActivity(pause ? 1 : 0).Send(device);
    return result;
}

}  // namespace Operations
