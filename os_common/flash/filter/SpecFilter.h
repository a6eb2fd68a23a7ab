#pragma once

#include <string>

#include "os_common/flash/filter/FilterInterface.h"

namespace Ostrel {

// Refuses a device without a storage interface, and a SAS drive that does not
// report SPC-2, SPC-3 or SPC-4. It never asks to cut the subtree.
class SpecFilter : public FilterInterface {
public:
    std::string toString() const override;
    using FilterInterface::test;
    bool test(hal::DeviceBase* device, bool& cutSubtree) override;
};

} // namespace Ostrel
