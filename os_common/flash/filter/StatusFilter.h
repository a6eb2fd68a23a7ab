#pragma once

#include <string>

#include "os_common/flash/filter/FilterInterface.h"

namespace Ostrel {

// Refuses a device that is unhealthy, sits below an unhealthy device, or is
// associated with one; an unhealthy device or ancestor takes the whole subtree
// with it.
class StatusFilter : public FilterInterface {
public:
    std::string toString() const override;
    using FilterInterface::test;
    bool test(hal::DeviceBase* device, bool& cutSubtree) override;
};

} // namespace Ostrel
