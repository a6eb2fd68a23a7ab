/*
 * Walks the device tree from a start device, testing each device against a map of attribute
 * criteria compared as text. Find stops at the first match, while FindAll collects every match.
 * Both skip devices that are not present, together with what lies beyond them, but
 * DeletedDeviceFinder overrides Collect so that FindAll passes through them.
 */
#include "velk/core/DeviceFinder.h"

#include "velk/core/AttributeConstants.h"
#include "velk/core/Device.h"

#include <utility>

namespace Core {

namespace {
constexpr int kUp = 1;
constexpr int kDown = 2;
}  // namespace

DeviceFinder::DeviceFinder(Common::shared_ptr<Device> start) : start_(start) {}

DeviceFinder::~DeviceFinder() = default;

void DeviceFinder::AddAttribute(const Common::pair<std::string, AttributeValue>& attribute) {
    criteria_.insert(attribute);
}

void DeviceFinder::AddAttribute(Common::pair<std::string, AttributeValue>&& attribute) {
    criteria_.insert(std::move(attribute));
}

// Every criterion must hold, so a finder without criteria matches any device it reaches.
bool DeviceFinder::Matches(Device& device) {
    for (auto it = criteria_.begin(); it != criteria_.end(); ++it) {
        std::string converted;
        // The criterion's value is turned into text in a local buffer before the device compares
        // it.
        if (!device.HasAttributeValue(it->first, it->second.TextIn(converted))) return false;
    }
    return true;
}

Common::shared_ptr<Device> DeviceFinder::Find(int direction) { return find(start_, direction); }

Common::shared_ptr<Device> DeviceFinder::find(Common::shared_ptr<Device> device, int direction) {
    if (!device || !device->IsPresent()) return Common::shared_ptr<Device>();
    if (Matches(*device)) return device;
    if (direction == kUp) {
        if (device->HasParent()) return find(device->GetParent(), direction);
    } else if (direction == kDown) {
        // Depth first: a match inside an earlier child's subtree wins over later siblings.
        for (Device::ChildIterator it = device->BeginChildren(); it != device->EndChildren(); ++it) {
            Common::shared_ptr<Device> found = find(*it, direction);
            if (found) return found;
        }
    }
    return Common::shared_ptr<Device>();
}

void DeviceFinder::FindAll(DeviceList& devices, int direction) {
    Common::shared_ptr<Device> start = start_;
    Collect(start, devices, direction);
}

// The presence test sits here rather than in CollectBeyond, so an override of Collect drops it for
// every device of the walk.
void DeviceFinder::Collect(Common::shared_ptr<Device> device, DeviceList& devices, int direction) {
    if (!device || !device->IsPresent()) return;
    CollectBeyond(device, devices, direction);
}

void DeviceFinder::CollectBeyond(Common::shared_ptr<Device> device, DeviceList& devices, int direction) {
    if (!device) return;
    // A matching device is appended before its parent or children are visited.
    if (Matches(*device)) devices.push_back(device);
    if (direction == kUp) {
        if (device->HasParent()) Collect(device->GetParent(), devices, direction);
    } else if (direction == kDown) {
        for (Device::ChildIterator it = device->BeginChildren(); it != device->EndChildren(); ++it) {
            Collect(*it, devices, direction);
        }
    }
}

void DeletedDeviceFinder::Collect(Common::shared_ptr<Device> device, DeviceList& devices, int direction) {
    CollectBeyond(device, devices, direction);
}

Common::shared_ptr<Device> FindEnclosingArrayController(Common::shared_ptr<Device> device) {
    using Attribute = Common::pair<std::string, AttributeValue>;
    DeviceFinder finder(device);
    finder.AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    Common::shared_ptr<Device> controller = finder.Find(kUp);
    if (controller) return controller;
    finder.AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER));
    return finder.Find(kUp);
}

}  // namespace Core
