#pragma once
// A named operation of the storage library: it visits one device at a time and
// answers a result whose status attribute tells how it went. An operation
// carries the arguments its caller set for one run and the re-enumeration
// context of the pass that runs it. Instances are shared by every device of a
// type (they come from the type's registry), so the argument list is emptied
// after each run.

#include <string>

#include "velk/core/AttributeValue.h"
#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeSource.h"
#include "velk/core/List.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/Filter.h"
#include "velk/core/Pair.h"
#include "velk/core/ReenumerateContext.h"
#include "velk/core/SharedPtr.h"

namespace Core {

class Device;
class DeviceSubscriber;
class Capability;
class CapabilitySubscriber;

// Anything that visits a device.
class VisitorDevice {
public:
    virtual ~VisitorDevice();
    virtual OperationReturn visit(Device& device) = 0;
};

// Producer of devices (discover operations) and of association members.
class DevicePublisher {
public:
    virtual ~DevicePublisher();
    // Hands the device to the subscriber's AddDevice and answers its answer.
    static bool PublishDevice(DeviceSubscriber& subscriber, Common::shared_ptr<Device> device);
    // Hands the device to the subscriber's RemoveDevice and answers its
    // answer (the position after the removed device).
    static Common::list<Common::shared_ptr<Device>>::iterator UnpublishDevice(DeviceSubscriber& subscriber,
                                                                            Common::shared_ptr<Device> device);
};

class DeviceOperation : public VisitorDevice, public AttributePublisher, public DevicePublisher {
public:
    // Action code of an argument entry; callers give every argument a code
    // (the storage bridge uses 8) that only the removal of identical entries compares.
    enum EnAction : int {};

    enum EnKind : int { KIND_READ = 0, KIND_WRITE = 1, KIND_DISCOVER = 2, KIND_ASSOCIATION = 3 };

    using Argument = Common::pair<EnAction, Common::pair<std::string, AttributeValue>>;
    using ArgumentIterator = Common::list<Argument>::iterator;

    explicit DeviceOperation(int runMask);
    virtual ~DeviceOperation() = 0;

    // Double dispatch: the device's AcceptOperation casts this operation to its
    // own per-type visitor. Operations that work on any device override it.
    OperationReturn visit(Device& device) override;
    // What the operation can change on the device; by default a bare capability root.
    virtual Common::shared_ptr<Capability> GetCapability(Common::shared_ptr<Device> device);
    virtual std::string GetName() const = 0;
    virtual int GetKind() const = 0;

    int GetRunMask() const;
    // A new filter deciding whether the operation is available on a device.
    Common::shared_ptr<Filter> GetFilter() const;

    // Removes the first entry equal to the new one (code, name and value), then appends it.
    void AddArgument(const Argument& argument);
    void ClearArguments();
    ArgumentIterator BeginArguments();
    ArgumentIterator EndArguments();
    bool HasArgument(const std::string& name);
    // Text of the first entry of that name; empty when there is none.
    std::string GetArgument(const std::string& name);
    // Value of the first entry of that name; a value holding empty text when there is none.
    AttributeValue GetArgumentValue(const std::string& name);
    bool HasArgumentValue(const std::string& name, const std::string& text);

    void SetReenumerateContext(Common::shared_ptr<ReenumerateContext> context);
    Common::shared_ptr<ReenumerateContext> GetReenumerateContext() const;

private:
    ArgumentIterator findArgument(const std::string& name);
    // Always-allowing filter unless the operation has availability rules.
    virtual Common::shared_ptr<Filter> pFilterImpl() const;

    const int runMask_;
    Common::list<Argument> arguments_;
    Common::shared_ptr<ReenumerateContext> context_;
};

// Marks an operation that describes what it can change (GetCapability).
class CapabilityPublisher {
public:
    virtual ~CapabilityPublisher();
    // Hands the capability to the target (a capability adds it as a child);
    // the copy given here is released on return.
    static void PublishCapability(CapabilitySubscriber& target, Common::shared_ptr<Capability> capability);
};

}  // namespace Core
