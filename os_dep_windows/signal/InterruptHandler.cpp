#include "os_dep_windows/signal/InterruptHandler.h"

#include <unistd.h>

static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt flag must be safe to set in a signal handler");

std::atomic<bool> interruptRequested{false};

void interruptHandler(int)
{
    interruptRequested.store(true);
    // The notice's 79 characters without the terminating zero, in one
    // unbuffered write to the error descriptor: a buffered stream may be
    // locked by the thread the signal interrupted.
    static const char notice[] =
        "\nInterrupt detected, please wait while any active flash operations complete...\n";
    const ssize_t written = ::write(STDERR_FILENO, notice, sizeof(notice) - 1);
    static_cast<void>(written);
}
