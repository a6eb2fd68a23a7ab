// Moving files, now or at the machine's next restart, and the errors of
// files in use.
#pragma once

#include "platform/types.h"

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1u;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2u;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4u;

constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_USER_MAPPED_FILE = 1224;

// Without MOVEFILE_DELAY_UNTIL_REBOOT the move happens now (an existing
// target is replaced only with MOVEFILE_REPLACE_EXISTING, else
// ERROR_ALREADY_EXISTS; a null target deletes). With it, the move or the
// deletion (null target) is recorded for the next restart, in order; the
// source must exist.
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
