#pragma once
// Why the firmware disabled a controller's cache: the cache state text of
// each disable reason code and the controller state the worst of them set.

#include <cstdint>

namespace Operations {

struct CacheDisableReason {
    const char* state;
    const char* controllerState;  // null: the controller state stays
    bool wrongBoard;              // the code a dirty cache also reports
};

// The reason of a code; a code the firmware does not name reads as a
// disabled cache to run through diagnostics.
CacheDisableReason FindCacheDisableReason(uint16_t code);

}  // namespace Operations
