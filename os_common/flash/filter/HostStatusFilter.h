#pragma once

#include <string>

#include "os_common/flash/filter/FilterInterface.h"

namespace Ostrel {

// Refuses a device without a host (the controller or host bus adapter above
// it), or whose own or host's host status is not OK.
class HostStatusFilter : public FilterInterface {
public:
    std::string toString() const override;
    using FilterInterface::test;
    bool test(hal::DeviceBase* device, bool& cutSubtree) override;
};

} // namespace Ostrel
