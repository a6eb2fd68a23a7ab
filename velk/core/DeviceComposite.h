#pragma once
// A device that can have children. A parent owns its children through the
// shared pointers of its child list; a child refers to its parent only by a
// plain pointer, cleared when it is detached.

#include "velk/core/Device.h"

namespace Core {

class DeviceComposite : public Device {
public:
    DeviceComposite();
    // A copy starts without children.
    DeviceComposite(const DeviceComposite& other);
    ~DeviceComposite() override;

    ChildIterator BeginChildren() override;
    ChildIterator EndChildren() override;
    // Appends the child, without a duplicate test.
    bool AddChild(Common::shared_ptr<Device> device) override;
    // Unlinks the entry holding the same device object; answers the next position.
    ChildIterator RemoveChild(Common::shared_ptr<Device> device) override;

private:
    Common::list<Common::shared_ptr<Device>> children_;
};

}  // namespace Core
