#include "velk/operations/write/WriteSetCapabilityMask.h"

#include "velk/core/AttributeConstants.h"
#include "velk/core/FilterReturn.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/schema/ModRoot.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
constexpr int kArgumentAction = 8;

// The switches may be set on any root.
class WriteSetCapabilityMaskFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> /*device*/) override { return Core::FilterReturn(); }
};

}  // namespace

WriteSetCapabilityMask::WriteSetCapabilityMask() : Core::DeviceOperation(kRunMask) {}

WriteSetCapabilityMask::~WriteSetCapabilityMask() = default;

Core::OperationReturn WriteSetCapabilityMask::visit(Schema::ModRoot& /*root*/) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    for (ArgumentIterator it = BeginArguments(); it != EndArguments() && result.IsSuccess(); ++it) {
        const CapabilityMaskSwitch* entry =
            static_cast<int>(it->first) == kArgumentAction ? FindCapabilityMaskSwitch(it->second.first) : nullptr;
        if (entry == nullptr) {
            PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, "", &result);
            break;
        }
        const std::string value = it->second.second.ToString();
        if (value == entry->enableValue) {
            *entry->state = 1;
        } else if (value == entry->disableValue) {
            *entry->state = 0;
        }
    }
    return result;
}

Common::shared_ptr<Core::Capability> WriteSetCapabilityMask::GetCapability(
    Common::shared_ptr<Core::Device> /*device*/) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    for (const CapabilityMaskSwitch& entry : CapabilityMaskSwitches) {
        Common::shared_ptr<Core::Capability> settable = SingleTextClass(entry.attributeName);
        settable->AddCapability(ValueInstance(entry.enableValue, entry.publishedDefaultEnabled, *entry.state != 0));
        settable->AddCapability(ValueInstance(entry.disableValue, !entry.publishedDefaultEnabled, *entry.state == 0));
        root->AddCapability(settable);
    }
    return root;
}

std::string WriteSetCapabilityMask::GetName() const { return OPERATION_WRITE_SET_CAPABILITY_MASK; }

int WriteSetCapabilityMask::GetKind() const { return KIND_WRITE; }

Common::shared_ptr<Core::Filter> WriteSetCapabilityMask::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetCapabilityMaskFilter());
}

}  // namespace Operations
