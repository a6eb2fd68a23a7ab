// Test control of the stand-in's boot controller table.
#pragma once

#ifndef OSTREL_PLATFORM_TESTING
#error "platform/boot_controllers_testing.h is for the tests only"
#endif

#include <string>
#include <vector>

#include "platform/boot_controllers.h"

namespace plat::test {

// The current machine keeps a boot controller table with this signature and
// these records, in this order (a new machine keeps none).
void setBootControllerTable(const std::string& signature, std::vector<BootControllerRecord> records);

} // namespace plat::test
