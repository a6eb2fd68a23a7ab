#pragma once

#include <cstdint>

#include "platform/types.h"

// Bytes available to the caller on the volume of directory (none: the system
// drive's root); 0 when the system cannot tell.
uint64_t GetDiskFreeBytes(const WCHAR* directory);
// True when the path exists and is not a directory.
bool FileExists(const WCHAR* path);
