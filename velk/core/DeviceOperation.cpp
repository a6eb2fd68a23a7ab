/*
 * Implements the shared part of device operations: double dispatch through the device's
 * AcceptOperation, the argument list a caller fills before a run, the re-enumeration context, and
 * defaults for capability and filter that subclasses replace. The publisher helpers only forward
 * to the subscriber's AddDevice or RemoveDevice, or to the target's AddCapability.
 */
#include "velk/core/DeviceOperation.h"

#include "velk/core/Capability.h"
#include "velk/core/Device.h"

namespace Core {

VisitorDevice::~VisitorDevice() = default;

DevicePublisher::~DevicePublisher() = default;

bool DevicePublisher::PublishDevice(DeviceSubscriber& subscriber, Common::shared_ptr<Device> device) {
    return subscriber.AddDevice(device);
}

Common::list<Common::shared_ptr<Device>>::iterator DevicePublisher::UnpublishDevice(DeviceSubscriber& subscriber,
                                                                                   Common::shared_ptr<Device> device) {
    return subscriber.RemoveDevice(device);
}

CapabilityPublisher::~CapabilityPublisher() = default;

void CapabilityPublisher::PublishCapability(CapabilitySubscriber& target, Common::shared_ptr<Capability> capability)
{
    target.AddCapability(capability);
}

DeviceOperation::DeviceOperation(int runMask) : runMask_(runMask) {}

// Releases the context reference and empties the arguments before the members themselves are
// destroyed.
DeviceOperation::~DeviceOperation() {
    context_ = Common::shared_ptr<ReenumerateContext>();
    arguments_.clear();
}

OperationReturn DeviceOperation::visit(Device& device) { return device.AcceptOperation(*this); }

// Each call builds a new, empty capability and ignores the device.
Common::shared_ptr<Capability> DeviceOperation::GetCapability(Common::shared_ptr<Device>) {
    return Common::shared_ptr<Capability>(new Capability());
}

int DeviceOperation::GetRunMask() const { return runMask_; }

// The public call is not virtual; subclasses change the result through the private pFilterImpl.
Common::shared_ptr<Filter> DeviceOperation::GetFilter() const { return pFilterImpl(); }

Common::shared_ptr<Filter> DeviceOperation::pFilterImpl() const {
    return Common::shared_ptr<Filter>(new NullFilter());
}

void DeviceOperation::AddArgument(const Argument& argument) {
    // Only an entry equal in code, name and value is removed: adding (8, "Size", 10) after (8,
    // "Size", 5) keeps both, while re-adding (8, "Size", 5) moves that entry to the end.
    for (ArgumentIterator it = arguments_.begin(); it != arguments_.end(); ++it) {
        if (it->first == argument.first && it->second.first == argument.second.first &&
            it->second.second.GetAny() == argument.second.second.GetAny()) {
            arguments_.erase(it);
            break;
        }
    }
    arguments_.push_back(argument);
}

void DeviceOperation::ClearArguments() { arguments_.clear(); }

DeviceOperation::ArgumentIterator DeviceOperation::BeginArguments() { return arguments_.begin(); }

DeviceOperation::ArgumentIterator DeviceOperation::EndArguments() { return arguments_.end(); }

// Matches by name only, ignoring the action code, and answers the first such entry or the end
// position.
DeviceOperation::ArgumentIterator DeviceOperation::findArgument(const std::string& name) {
    ArgumentIterator it = arguments_.begin();
    while (it != arguments_.end() && it->second.first != name) ++it;
    return it;
}

bool DeviceOperation::HasArgument(const std::string& name) { return findArgument(name) != arguments_.end(); }

std::string DeviceOperation::GetArgument(const std::string& name) {
    // The end position holds the default entry, whose value is empty text.
    return findArgument(name)->second.second.ToString();
}

AttributeValue DeviceOperation::GetArgumentValue(const std::string& name) {
    return findArgument(name)->second.second;
}

bool DeviceOperation::HasArgumentValue(const std::string& name, const std::string& text) {
    // GetArgument runs only after HasArgument succeeds, so a missing name answers false even when
    // the text is empty.
    return HasArgument(name) && GetArgument(name) == text;
}

void DeviceOperation::SetReenumerateContext(Common::shared_ptr<ReenumerateContext> context) {
    context_ = context;
}

Common::shared_ptr<ReenumerateContext> DeviceOperation::GetReenumerateContext() const { return context_; }

}  // namespace Core
