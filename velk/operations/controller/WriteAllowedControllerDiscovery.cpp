/*
 * Writes the controller discovery filter and publishes the settings it can take. visit stores the
 * mask type in the shared ControllerDiscoveryMaskType and rebuilds the system-wide
 * allowed-controller list from the run's arguments. GetCapability reads both back to mark the
 * current choices. The marks it publishes therefore reflect whatever the last visit wrote.
 */
#include "velk/operations/controller/WriteAllowedControllerDiscovery.h"

#include <set>
#include <string>

#include "velk/core/AttributeConstants.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/identity/ControllerDiscoveryMask.h"
#include "velk/operations/identity/ControllerIdentityTable.h"
#include "velk/operations/identity/ControllerNameLookup.h"
#include "velk/operations/identity/ControllerNameMaps.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/schema/ModRoot.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/AllowedControllerList.h"

namespace Operations {

namespace {

constexpr int RunMask = 7;
// Only arguments that have this action code and the name ATTR_NAME_CONTROLLER_NAME reach the list;
// visit ignores every other argument.
constexpr int ArgumentAction = 8;

using CapabilityPtr = Common::shared_ptr<Core::Capability>;

}  // namespace

WriteAllowedControllerDiscovery::WriteAllowedControllerDiscovery() : Core::DeviceOperation(RunMask) {}

WriteAllowedControllerDiscovery::~WriteAllowedControllerDiscovery() = default;

Core::OperationReturn WriteAllowedControllerDiscovery::visit(Schema::ModRoot& /*root*/)
{
    ControllerDiscoveryMaskType = GetArgument(ATTR_NAME_MASK_TYPE);
    Core::SysMod::AllowedControllerList& list = Core::SysMod::GetAllowedControllerList();
    // Clearing first makes each run replace the list rather than add to it. A run with no name
    // arguments leaves the list empty.
    list.clear();
    for (ArgumentIterator it = BeginArguments(); it != EndArguments(); ++it) {
        if (static_cast<int>(it->first) == ArgumentAction && it->second.first == ATTR_NAME_CONTROLLER_NAME) {
            list.add(it->second.second.ToString());
        }
    }
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

Common::shared_ptr<Core::Capability> WriteAllowedControllerDiscovery::GetCapability(
    Common::shared_ptr<Core::Device> /*device*/)
{
    LookupControllerName(std::string(), std::string());
    CapabilityPtr root(new Core::Capability());

    // Only the exact enabled text counts as enabled. Any other value, including an empty one,
    // marks the disabled instance as current.
    const bool enabled = ControllerDiscoveryMaskType == ATTR_VALUE_MASK_TYPE_ENABLED;
    CapabilityPtr maskType = TextClass(ATTR_NAME_MASK_TYPE, ATTR_VALUE_CARDINALITY_SINGLE);
    root->AddCapability(maskType);
    maskType->AddCapability(ValueInstance(ATTR_VALUE_MASK_TYPE_DISABLED, true, !enabled));
    maskType->AddCapability(ValueInstance(ATTR_VALUE_MASK_TYPE_ENABLED, false, enabled));

    CapabilityPtr names = TextClass(ATTR_NAME_CONTROLLER_NAME, ATTR_VALUE_CARDINALITY_MULTIPLE);
    root->AddCapability(names);
    const Core::SysMod::AllowedControllerList& list = Core::SysMod::GetAllowedControllerList();
    const ControllerNameMap& subsystemNames = SubsystemIdNames();
    std::set<std::string> currentNames;
    // Adds one instance per subsystem-id map entry. A code already in the allowed list is marked
    // and also remembered in currentNames, so the table pass below can mark the same code.
    for (auto it = subsystemNames.begin(); it != subsystemNames.end(); ++it) {
        const bool current = list.contains(it->second);
        if (current) currentNames.insert(it->second);
        names->AddCapability(ValueInstance(it->second, false, current));
    }
    // A class keeps one instance of a value, the last one added: a name the
    // map marked current keeps its mark when the table gives it again.
    for (const ControllerIdentityRecord* row = ControllerIdentityTable; row->vendorId != 0; ++row) {
        // The table ends at the first row whose vendorId is 0, and that row adds no instance.
        names->AddCapability(ValueInstance(row->nameCode, false, currentNames.count(row->nameCode) != 0));
    }
    return root;
}

std::string WriteAllowedControllerDiscovery::GetName() const
{
    return OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY;
}

int WriteAllowedControllerDiscovery::GetKind() const
{
    return KIND_WRITE;
}

}  // namespace Operations
