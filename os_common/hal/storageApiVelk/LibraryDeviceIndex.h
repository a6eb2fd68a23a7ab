#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "velk/core/Device.h"
#include "velk/core/SharedPtr.h"

namespace hal {

// The library's devices by unique id, so that the bridge finds the device of
// a framework id without walking the whole tree for every query (a walk per
// query makes a discovery cost grow with the square of the devices).
//
// An entry answers only while its device would still be the walk's answer:
// present, carrying the id, linked to the root through present devices, and
// no device attached to a tree or given a new unique id since the index was
// built (such a device may now come first in the walk with that id).
// Otherwise, and for an id that several devices carry, the caller walks the
// tree; a device it finds that way has the index built again.
class LibraryDeviceIndex {
public:
    using DevicePtr = Common::shared_ptr<Core::Device>;

    // The device indexed under the id while it is still found there from the
    // root; empty otherwise.
    DevicePtr find(const DevicePtr& root, const std::string& id) const;
    // True when several devices carried the id when the index was built.
    bool shared(const std::string& id) const;
    // Indexes the root and every present device below it, skipping what
    // lies beyond a device that is not present.
    void rebuild(const DevicePtr& root);

private:
    void add(const DevicePtr& device);
    // No device was attached or took a new unique id since the build.
    bool current() const;

    mutable std::mutex mutex_;
    std::uint64_t builtAt_ = 0;
    std::unordered_map<std::string, DevicePtr> devices_;
    std::unordered_set<std::string> shared_;
};

} // namespace hal
