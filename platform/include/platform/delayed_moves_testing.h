// Test view of the moves waiting for the simulated machine's restart.
#pragma once

#ifndef OSTREL_PLATFORM_TESTING
#error "platform/delayed_moves_testing.h is for the tests only"
#endif

#include <string>
#include <vector>

#include "platform/types.h"

namespace plat::test {

struct PendingMove {
    std::u16string source;  // full Windows paths
    std::u16string target;  // empty: deleted at the restart
    bool replace = false;
};

// The moves recorded for the current machine's next restart, in order (a
// new machine starts without any).
std::vector<PendingMove> pendingMoves();
// Restarts the machine as far as files go: carries out the recorded moves in
// order and forgets them.
void restartFiles();

} // namespace plat::test
