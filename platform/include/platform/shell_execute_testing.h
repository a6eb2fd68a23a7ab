// Test view of the shell executions asked on the simulated machine.
#pragma once

#ifndef OSTREL_PLATFORM_TESTING
#error "platform/shell_execute_testing.h is for the tests only"
#endif

#include <string>
#include <vector>

#include "platform/types.h"

namespace plat::test {

struct ShellExecution {
    std::u16string verb;
    std::u16string file;
    std::u16string parameters;
    std::u16string directory;
    INT showCommand = 0;
    UINT_PTR result = 0;
};

// The executions asked on the current machine, in order.
std::vector<ShellExecution> shellExecutions();

} // namespace plat::test
