#pragma once
// A named list of member devices held by one device (for example a
// controller's "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE"). Members are held by
// shared pointers, in the order added.

#include <string>

#include "velk/core/DeviceSubscriber.h"

namespace Core {

class DeviceAssociation : public DeviceSubscriber {
public:
    explicit DeviceAssociation(const std::string& name);
    ~DeviceAssociation() override;

    std::string GetName() const;
    // Appends the member (no duplicate test) and answers true.
    bool AddDevice(Common::shared_ptr<Device> device) override;
    // Erases the first member that is the same object; answers the next position.
    DeviceIterator RemoveDevice(Common::shared_ptr<Device> device) override;
    DeviceIterator BeginDevices();
    DeviceIterator EndDevices();

private:
    std::string name_;
    Common::list<Common::shared_ptr<Device>> members_;
};

}  // namespace Core
