// Free space of the machine's volumes: the host file system's figures for
// the folder a drive maps to.
#pragma once

#include "platform/types.h"

// The bytes available to the caller, the volume's size and its free bytes
// for the volume holding directory (any of the out pointers may be null).
// ERROR_PATH_NOT_FOUND when the directory does not exist.
BOOL GetDiskFreeSpaceExW(LPCWSTR directory, ULARGE_INTEGER* availableToCaller, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes);
