#pragma once

#include <atomic>

// Set only by interruptHandler; the flash loop reads it, from another thread,
// before each device. Cleared before the handler is installed and again
// before the previous handler is restored.
extern std::atomic<bool> interruptRequested;

// The console-interrupt handler installed while flashing runs: it sets
// interruptRequested and writes a notice to the standard error output,
// nothing else.
void interruptHandler(int signalNumber);
