/*
 * Gives NullFilter and ApplyFilter a default FilterReturn as their answer when no real filter is
 * there to ask.
 */
#include "velk/core/Filter.h"

#include "velk/core/Device.h"

namespace Core {

FilterReturn NullFilter::Apply(Common::shared_ptr<Device>) { return FilterReturn(); }

FilterReturn ApplyFilter(const Common::shared_ptr<Filter>& filter, const Common::shared_ptr<Device>& device) {
    if (!filter) return FilterReturn();
    return filter->Apply(device);
}

}  // namespace Core
