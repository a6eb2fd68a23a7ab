// Test view of the driver updates asked of "newdev.dll".
#pragma once

#ifndef OSTREL_PLATFORM_TESTING
#error "platform/newdev_testing.h is for the tests only"
#endif

#include <string>
#include <vector>

#include "platform/types.h"

namespace plat::test {

struct DriverUpdate {
    std::u16string hardwareId;
    std::u16string infPath;
    DWORD installFlags = 0;
    bool succeeded = false;
};

// The updates asked on the current machine, in order.
std::vector<DriverUpdate> driverUpdates();

} // namespace plat::test
