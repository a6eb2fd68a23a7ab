// Times of files (100-nanosecond ticks since 1601, UTC) and their local form
// in the simulated machine's time zone.
#pragma once

#include "platform/types.h"

// Any of the three outputs may be null. Fails with ERROR_INVALID_HANDLE for
// anything but an open file.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
