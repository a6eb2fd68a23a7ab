#pragma once
// A re-enumeration of an array controller's logical side: on the controller
// only its array discovery runs, with its arrays (and no other child) marked
// stale first; arrays and logical drives are discovered again with their
// children marked stale first. So what is not found again is removed, an
// array whose last logical drive was deleted included, and the walk enters
// no other device's children. Write operations are not registered again.

#include <string>

#include "velk/core/Device.h"

namespace Operations {

class LogicalReenumeratePredicate : public Core::Device::ReenumeratePredicate {
public:
    bool AllowDiscover(Common::shared_ptr<Core::Device> device, const std::string& operationName) override;
    bool Descend(Common::shared_ptr<Core::Device> device, bool flag) override;
    bool AllowWrite(Common::shared_ptr<Core::Device> device, const std::string& operationName) override;
    bool MarkChildrenStale(Common::shared_ptr<Core::Device> device) override;
    // The arrays of an array controller, which its array discovery publishes again.
    bool MarkChildStale(Common::shared_ptr<Core::Device> device, Common::shared_ptr<Core::Device> child) override;
};

}  // namespace Operations
