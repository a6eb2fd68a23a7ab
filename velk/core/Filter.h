#pragma once
// Decides, device by device, whether an operation may run there at all.
// Every operation hands out its filter as a shared pointer; an operation
// without one of its own has the NullFilter, which always allows.

#include "velk/core/FilterReturn.h"
#include "velk/core/SharedPtr.h"

namespace Core {

class Device;

class Filter {
public:
    virtual ~Filter() = default;
    virtual FilterReturn Apply(Common::shared_ptr<Device> device) = 0;
};

class NullFilter : public Filter {
public:
    FilterReturn Apply(Common::shared_ptr<Device> device) override;
};

// Evaluates filter for device with a copy of the device's pointer. A missing
// filter allows, like the NullFilter.
FilterReturn ApplyFilter(const Common::shared_ptr<Filter>& filter, const Common::shared_ptr<Device>& device);

}  // namespace Core
