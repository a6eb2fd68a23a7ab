#include "velk/operations/write/WriteCacheSettings.h"

#include "velk/core/AttributeConstants.h"
#include "velk/core/Device.h"
#include "velk/core/Filter.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/CommandCache.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;

// The address the system layer keys the controller's adapter by; empty for
// a device that is not an array controller.
std::string ControllerAddress(Core::Device& device)
{
    auto* controller = dynamic_cast<Schema::ArrayController*>(&device);
    return controller != nullptr ? controller->GetDeviceAddress() : std::string();
}

bool IsRoot(const Core::Device& device) { return device.HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_MOD_ROOT); }

class WriteCacheSettingsFilter : public Core::Filter {
public:
    // The root and array controllers only; a controller while the cache is on
    // and its adapter has been cached.
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result;
        if (!device || (!IsRoot(*device) && !device->HasAttributeValue(ATTR_NAME_TYPE,
                                                                         ATTR_VALUE_TYPE_ARRAY_CONTROLLER))) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        } else if (!IsRoot(*device)) {
            if (!Core::SysMod::IsCommandCacheEnabled()) {
                result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_COMMAND_CACHE_DISABLED);
            } else if (!Core::SysMod::HasDeviceCache(ControllerAddress(*device))) {
                result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_DEVICE_NOT_YET_CACHED);
            }
        }
        return result;
    }
};

// A two-valued switch class: its disabling value first, the enabling one the
// default.
Common::shared_ptr<Core::Capability> SwitchClass(const std::string& name, const std::string& disabled,
                                                 const std::string& enabled, bool isOn)
{
    Common::shared_ptr<Core::Capability> settable = SingleTextClass(name);
    settable->AddCapability(ValueInstance(disabled, false, !isOn));
    settable->AddCapability(ValueInstance(enabled, true, isOn));
    return settable;
}

}  // namespace

WriteCacheSettings::WriteCacheSettings() : Core::DeviceOperation(kRunMask) {}

WriteCacheSettings::~WriteCacheSettings() = default;

std::string WriteCacheSettings::GetName() const { return OPERATION_WRITE_CACHE_SETTINGS; }

int WriteCacheSettings::GetKind() const { return KIND_WRITE; }

Common::shared_ptr<Core::Filter> WriteCacheSettings::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteCacheSettingsFilter());
}

Core::OperationReturn WriteCacheSettings::visit(Core::Device& device)
{
    if (IsRoot(device)) {
        return WriteRootSettings();
    }
    if (device.HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        return WriteDeviceCacheSettings(ControllerAddress(device));
    }
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

Core::OperationReturn WriteCacheSettings::WriteRootSettings()
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasArgument(ATTR_NAME_COMMAND_CACHE)) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_COMMAND_CACHE, &result);
        return result;
    }
    const bool cacheOn = HasArgumentValue(ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_ENABLED);
    const bool hasDefault = HasArgument(ATTR_NAME_DEVICE_CACHE_DEFAULT);
    // Switching the cache on needs the default its adapters start with.
    if (cacheOn && !hasDefault) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_DEVICE_CACHE_DEFAULT, &result);
        return result;
    }
    Core::SysMod::SetCommandCacheEnabled(cacheOn);
    if (hasDefault) {
        Core::SysMod::SetDeviceCacheDefault(
            HasArgumentValue(ATTR_NAME_DEVICE_CACHE_DEFAULT, ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED));
    }
    return result;
}

Core::OperationReturn WriteCacheSettings::WriteDeviceCacheSettings(const std::string& address)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasArgument(ATTR_NAME_DEVICE_CACHE)) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_DEVICE_CACHE, &result);
        return result;
    }
    const bool cacheOn = HasArgumentValue(ATTR_NAME_DEVICE_CACHE, ATTR_VALUE_DEVICE_CACHE_ENABLED);
    Core::SysMod::SetDeviceCacheEnabled(address, cacheOn);
    // Switching off has dropped the replies already.
    if (cacheOn && HasArgumentValue(ATTR_NAME_CLEAR_DEVICE_CACHE, FlagValue(ATTR_NAME_CLEAR_DEVICE_CACHE, true))) {
        Core::SysMod::InvalidateDeviceCache(address);
    }
    return result;
}

Common::shared_ptr<Core::Capability> WriteCacheSettings::GetCapability(Common::shared_ptr<Core::Device> device)
{
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (device && IsRoot(*device)) {
        root->AddCapability(SwitchClass(ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_DISABLED,
                                        ATTR_VALUE_COMMAND_CACHE_ENABLED, Core::SysMod::IsCommandCacheEnabled()));
        root->AddCapability(SwitchClass(ATTR_NAME_DEVICE_CACHE_DEFAULT, ATTR_VALUE_DEVICE_CACHE_DEFAULT_DISABLED,
                                        ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED,
                                        Core::SysMod::GetDeviceCacheDefault()));
        return root;
    }
    const std::string address = device ? ControllerAddress(*device) : std::string();
    root->AddCapability(SwitchClass(ATTR_NAME_DEVICE_CACHE, ATTR_VALUE_DEVICE_CACHE_DISABLED,
                                    ATTR_VALUE_DEVICE_CACHE_ENABLED, Core::SysMod::IsDeviceCacheEnabled(address)));
    if (Core::SysMod::HasCachedReplies(address)) {
        Common::shared_ptr<Core::Capability> flush = SingleTextClass(ATTR_NAME_CLEAR_DEVICE_CACHE);
        flush->AddCapability(ValueInstance(FlagValue(ATTR_NAME_CLEAR_DEVICE_CACHE, false), true, false));
        flush->AddCapability(ValueInstance(FlagValue(ATTR_NAME_CLEAR_DEVICE_CACHE, true), false, false));
        root->AddCapability(flush);
    }
    return root;
}

}  // namespace Operations
