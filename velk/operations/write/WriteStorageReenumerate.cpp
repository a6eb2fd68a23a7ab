#include "velk/operations/write/WriteStorageReenumerate.h"

#include "velk/core/AttributeConstants.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Filter.h"
#include "velk/core/Pair.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/discover/ControllerStatusFilters.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/operations/write/LogicalReenumeratePredicate.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
constexpr int kDownward = 2;

class WriteStorageReenumerateFilter : public Core::Filter {
public:
    // The controller's status must be OK.
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        return Core::ApplyFilter(
            Common::shared_ptr<Core::Filter>(new FilterControllerStatusNoEncryptionLockoutCheck()), device);
    }
};

bool AllSucceeded(const Core::Device::ResultList& results)
{
    for (const Core::OperationReturn& result : results) {
        if (!result.IsSuccess()) {
            return false;
        }
    }
    return true;
}

}  // namespace

WriteStorageReenumerate::WriteStorageReenumerate() : Core::DeviceOperation(kRunMask) {}

WriteStorageReenumerate::~WriteStorageReenumerate() = default;

std::string WriteStorageReenumerate::GetName() const { return OPERATION_WRITE_REENUMERATE; }

int WriteStorageReenumerate::GetKind() const { return KIND_WRITE; }

Common::shared_ptr<Core::Filter> WriteStorageReenumerate::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteStorageReenumerateFilter());
}

Core::OperationReturn WriteStorageReenumerate::visit(Core::Device& device)
{
    // The perform call holds the re-enumeration lock and then the tree lock;
    // the re-enumerations below re-enter both in that order.
    const Common::shared_ptr<Core::Device> controller = device.GetSharedThis();
    const std::string type = HasArgument(ATTR_NAME_REENUMERATE_TYPE) ? GetArgument(ATTR_NAME_REENUMERATE_TYPE)
                                                                     : ATTR_VALUE_REENUMERATE_TYPE_DEFAULT;
    bool ok = true;
    if (type == ATTR_VALUE_REENUMERATE_TYPE_LOGICAL) {
        LogicalReenumeratePredicate predicate;
        ok = AllSucceeded(controller->ReenumerateAndNotify(predicate));
    } else if (type == ATTR_VALUE_REENUMERATE_TYPE_PHYSICAL) {
        const bool refreshed = AllSucceeded(controller->Refresh());
        const bool rediscovered = RediscoverChildren(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE,
                                                     OPERATION_DISCOVER_STORAGE_ENCLOSURES);
        ok = refreshed && rediscovered;
    } else {
        Core::Device::ReenumeratePredicate everything;
        ok = AllSucceeded(controller->ReenumerateAndNotify(everything));
    }
    return Core::OperationReturn(ok ? ATTR_VALUE_STATUS_SUCCESS : ATTR_VALUE_STATUS_FAILURE);
}

bool WriteStorageReenumerate::RediscoverChildren(const Common::shared_ptr<Core::Device>& controller,
                                                 const std::string& childType, const std::string& discoverOperation)
{
    if (controller->HasOperation(discoverOperation) &&
        !controller->PerformOperation(controller->GetOperation(discoverOperation)).IsSuccess()) {
        return false;
    }
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_TYPE,
                                                                        Core::AttributeValue(childType)));
    Core::DeviceFinder::DeviceList children;
    finder.FindAll(children, kDownward);
    bool ok = true;
    for (const Common::shared_ptr<Core::Device>& child : children) {
        Core::Device::ReenumeratePredicate everything;
        ok = AllSucceeded(child->ReenumerateAndNotify(everything)) && ok;
    }
    return ok;
}

Common::shared_ptr<Core::Capability> WriteStorageReenumerate::GetCapability(
    Common::shared_ptr<Core::Device> device)
{
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> type = SingleTextClass(ATTR_NAME_REENUMERATE_TYPE);
    type->AddCapability(ValueInstance(ATTR_VALUE_REENUMERATE_TYPE_DEFAULT, true, false));
    if (device && device->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        type->AddCapability(ValueInstance(ATTR_VALUE_REENUMERATE_TYPE_LOGICAL, false, false));
        type->AddCapability(ValueInstance(ATTR_VALUE_REENUMERATE_TYPE_PHYSICAL, false, false));
    }
    root->AddCapability(type);
    return root;
}

}  // namespace Operations
