// The process's error mode.
#pragma once

#include "platform/types.h"

constexpr UINT SEM_FAILCRITICALERRORS = 0x0001u;
constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002u;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000u;

// Sets the mode and answers the previous one (0 at the start).
UINT SetErrorMode(UINT mode);
