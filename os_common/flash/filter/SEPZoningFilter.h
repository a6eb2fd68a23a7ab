#pragma once

#include <string>

#include "os_common/flash/filter/FilterInterface.h"

namespace Ostrel {

// Refuses an enclosure processor that must not be flashed while a controller
// above it has zoning enabled.
class SEPZoningFilter : public FilterInterface {
public:
    std::string toString() const override;
    using FilterInterface::test;
    bool test(hal::DeviceBase* device, bool& cutSubtree) override;
};

} // namespace Ostrel
