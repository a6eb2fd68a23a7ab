#include "os_dep_windows/signal/InterruptHandler.h"

#include <cstdio>

static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt flag must be safe to set in a signal handler");

std::atomic<bool> interruptRequested{false};

void interruptHandler(int)
{
    interruptRequested.store(true);
    // The whole array, 80 bytes with its terminating zero, in one write to the
    // unbuffered error stream.
    static const char notice[] =
        "\nInterrupt detected, please wait while any active flash operations complete...\n";
    std::fwrite(notice, 1, sizeof(notice), stderr);
}
