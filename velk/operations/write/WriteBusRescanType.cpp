#include "velk/operations/write/WriteBusRescanType.h"

#include "velk/core/AttributeConstants.h"
#include "velk/core/DebugLog.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
constexpr int kOperationsLog = 0x0001;

bool AllowBusScans = true;
bool AllowDiscoveryBusScans = true;

struct RescanType {
    const char* value;
    bool busScans;
    bool discoveryBusScans;
};

// In the order the argument is compared with them.
constexpr RescanType kRescanTypes[] = {
    {ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED, true, true},
    {ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED, false, false},
    {ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED, true, false},
};

const char* StateText(bool allowed) { return allowed ? "Enabled" : "Disabled"; }

}  // namespace

WriteBusRescanType::WriteBusRescanType() : Core::DeviceOperation(kRunMask) {}

WriteBusRescanType::~WriteBusRescanType() = default;

bool WriteBusRescanType::AreBusScansAllowed() { return AllowBusScans; }

bool WriteBusRescanType::AreDiscoveryBusScansAllowed() { return AllowDiscoveryBusScans; }

Core::OperationReturn WriteBusRescanType::visit(Schema::ModRoot& /*root*/) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasArgument(ATTR_NAME_BUS_RESCAN_TYPE)) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUS_RESCAN_TYPE, &result);
        return result;
    }
    const std::string requested = GetArgument(ATTR_NAME_BUS_RESCAN_TYPE);
    const RescanType* match = nullptr;
    for (const RescanType& type : kRescanTypes) {
        if (requested == type.value) {
            match = &type;
            break;
        }
    }
    if (match != nullptr) {
        AllowBusScans = match->busScans;
        AllowDiscoveryBusScans = match->discoveryBusScans;
    } else {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUS_RESCAN_TYPE, &result);
    }
    Common::DebugLogMasked(kOperationsLog, "Rescan flags updated. AllowBusScans: %s, AllowDiscoveryBusScans: %s",
                           StateText(AllowBusScans), StateText(AllowDiscoveryBusScans));
    return result;
}

Common::shared_ptr<Core::Capability> WriteBusRescanType::GetCapability(Common::shared_ptr<Core::Device> /*device*/) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> rescanType = SingleTextClass(ATTR_NAME_BUS_RESCAN_TYPE);
    root->AddCapability(rescanType);
    rescanType->AddCapability(ValueInstance(ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED, false,
                                            !AllowBusScans && !AllowDiscoveryBusScans));
    rescanType->AddCapability(ValueInstance(ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED, true,
                                            AllowBusScans && AllowDiscoveryBusScans));
    rescanType->AddCapability(ValueInstance(ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED, false,
                                            AllowBusScans && !AllowDiscoveryBusScans));
    return root;
}

std::string WriteBusRescanType::GetName() const { return OPERATION_WRITE_BUS_RESCAN_TYPE; }

int WriteBusRescanType::GetKind() const { return KIND_WRITE; }

}  // namespace Operations
