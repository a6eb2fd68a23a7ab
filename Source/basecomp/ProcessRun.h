#pragma once

#include <cstdint>

#include "platform/types.h"

// Starts the command line in a new console with directory as the current
// and working directory (an empty directory: the working directory is
// inherited), and waits at most timeout milliseconds for it to end. The exit
// code is the process's when it ended within a non-zero time-out, else -1.
// 1 when the process was started (the exit code is set), 0 when it was not
// or an argument is missing (the exit code is left alone). The current
// directory is the caller's again on return.
int RunProcessAndWait(const WCHAR* commandLine, const WCHAR* directory, int32_t* exitCode, DWORD timeout);
