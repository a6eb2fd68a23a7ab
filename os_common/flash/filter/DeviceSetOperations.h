#pragma once

#include "os_common/hal/deviceBase.h"

// The devices of the first set that are not in the second; both inputs stay
// unchanged.
hal::DeviceSet setDifference(const hal::DeviceSet& first, const hal::DeviceSet& second);
// The devices of the first set that are also in the second.
hal::DeviceSet setIntersection(const hal::DeviceSet& first, const hal::DeviceSet& second);
