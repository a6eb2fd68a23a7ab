#pragma once
// Finds devices of the library's tree by attribute, from a start device
// upward through its parents (direction 1) or downward through its subtree,
// each device before its children (direction 2); any other direction tests
// the start device alone. Devices marked stale are not present: they and
// whatever lies beyond them are skipped, except by DeletedDeviceFinder's
// FindAll, which collects them too.

#include <string>

#include "velk/core/AttributeValue.h"
#include "velk/core/List.h"
#include "velk/core/Map.h"
#include "velk/core/Pair.h"
#include "velk/core/SharedPtr.h"

namespace Core {

class Device;

class DeviceFinder {
public:
    using DeviceList = Common::list<Common::shared_ptr<Device>>;

    explicit DeviceFinder(Common::shared_ptr<Device> start);
    virtual ~DeviceFinder();

    // Requires the attribute; a criterion of the same name is replaced.
    void AddAttribute(const Common::pair<std::string, AttributeValue>& attribute);
    void AddAttribute(Common::pair<std::string, AttributeValue>&& attribute);
    // The first matching present device, or an empty pointer.
    Common::shared_ptr<Device> Find(int direction);
    // Appends every matching device in walk order; the list keeps what it held.
    void FindAll(DeviceList& devices, int direction);
    // Every criterion names an attribute of the device with the same text.
    bool Matches(Device& device);

protected:
    virtual void Collect(Common::shared_ptr<Device> device, DeviceList& devices, int direction);
    void CollectBeyond(Common::shared_ptr<Device> device, DeviceList& devices, int direction);

private:
    Common::shared_ptr<Device> find(Common::shared_ptr<Device> device, int direction);

    Common::shared_ptr<Device> start_;
    Common::map<std::string, AttributeValue> criteria_;
};

class DeletedDeviceFinder : public DeviceFinder {
public:
    using DeviceFinder::DeviceFinder;

protected:
    void Collect(Common::shared_ptr<Device> device, DeviceList& devices, int direction) override;
};

// The array controller at or above the device, else the failed array
// controller at or above it, else an empty pointer.
Common::shared_ptr<Device> FindEnclosingArrayController(Common::shared_ptr<Device> device);

}  // namespace Core
